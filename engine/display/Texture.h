#pragma once
#include <filesystem>
#include <memory>
#include <string>

namespace eng {

// A picture held by the render backend. Headless runs that never draw keep only the size.
class Texture {
  public:
    virtual ~Texture() = default;
    int width() const { return m_width; }
    int height() const { return m_height; }
    // True for the magenta box that stands in for a missing picture.
    bool isPlaceholder() const { return m_placeholder; }

  protected:
    Texture(int w, int h, bool placeholder) : m_width(w), m_height(h), m_placeholder(placeholder) {}
    int m_width, m_height;
    bool m_placeholder;
};

using TextureRef = std::shared_ptr<Texture>;

// The stand-in for a missing picture: only a size, drawn as a magenta box by every backend.
TextureRef makePlaceholderTexture(int width, int height);

} // namespace eng
