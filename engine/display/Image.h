#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "engine/display/BaseDir.h"
#include "engine/display/DisplayObject.h"
#include "engine/display/Texture.h"

namespace eng {

// A picture from a file. Without a size it takes the picture's own size in pixels (content units).
// A missing or unreadable file logs one line and draws a magenta placeholder box of the asked size.
// The picture comes from the assets of the object's context: at once when made by group.add<Image>(),
// else when it is first inserted into a stage's tree (until then it is a placeholder).
class Image : public DisplayObject {
  public:
    explicit Image(std::string path, BaseDir base = BaseDir::Resource);
    Image(std::string path, float width, float height, BaseDir base = BaseDir::Resource);
    const std::string& sourcePath() const override { return m_path; }
    BaseDir baseDir() const { return m_base; }
    // Fill tint multiplied into the picture's colours.
    void setFillColor(Color tint);
    Color fillColor() const { return m_tint; }
    bool isPlaceholder() const;
    const TextureRef& texture() const { return m_texture; }
    std::optional<double> getNumber(std::string_view prop) const override;
    bool setNumber(std::string_view prop, double value) override;

  protected:
    void drawSelf(RenderContext& ctx, const Affine& toContent, float alpha) const override;
    void enterContext(DisplayContext* context) override;

  private:
    void loadPicture();
    std::string m_path;
    BaseDir m_base;
    float m_askedW, m_askedH; // the size asked for (0: the picture's own)
    bool m_loaded = false;    // the picture was looked up in a context's assets
    TextureRef m_texture;
    Color m_tint{1, 1, 1, 1};
};

} // namespace eng
