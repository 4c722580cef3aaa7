/*
 * Gives each rendering test its own stage, headless backend and temporary asset folder, plus
 * helpers to compare pixels. A test adds objects to `scene()`, may write pictures under "res" for
 * the assets to load, and calls `screen()` to get the rendered stage. The stage exists from
 * construction, while the backend and the assets are made in `SetUp`, which then connects the
 * assets to the stage.
 */
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "engine/display/Assets.h"
#include "engine/display/Objects.h"
#include "engine/display/Stage.h"
#include "engine/platform/Backend.h"

namespace vmtest {

// A headless backend, a stage and an asset folder in a temporary directory.
class RenderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and the test's name keep tests that run at the same time out of each
        // other's folders.
        m_dir = std::filesystem::temp_directory_path() /
                ("vm-render-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_dir / "res");
        std::filesystem::create_directories(m_dir / "docs");
        m_backend = eng::makeHeadlessBackend({});
        ASSERT_TRUE(m_backend);
        m_assets = std::make_unique<eng::Assets>(m_dir / "res", m_dir / "docs", m_backend->renderDevice());
        m_stage->setAssets(m_assets.get());
    }
    void TearDown() override {
        // Taken down in reverse of how they depend on each other: the stage uses the assets, and
        // the assets use the backend's render device. The folder goes last.
        m_stage.reset();
        m_assets.reset();
        m_backend.reset();
        std::filesystem::remove_all(m_dir);
    }
    // A picture of solid colour written into the resources.
    void writePicture(const std::string& rel, int w, int h, eng::PixelBuffer::Rgba c) {
        eng::PixelBuffer px{w, h, {}};
        for (int i = 0; i < w * h; ++i)
            px.rgba.insert(px.rgba.end(), {c.r, c.g, c.b, c.a});
        std::filesystem::create_directories((m_dir / "res" / rel).parent_path());
        ASSERT_TRUE(eng::savePng(px, m_dir / "res" / rel));
    }
    eng::PixelBuffer screen(float scale = 1) { return m_backend->renderStage(*m_stage, scale); }
    eng::Group& scene() { return m_stage->sceneLayer(); }

    std::filesystem::path m_dir;
    std::unique_ptr<eng::Backend> m_backend;
    std::unique_ptr<eng::Assets> m_assets;
    std::unique_ptr<eng::Stage> m_stage = std::make_unique<eng::Stage>(1280, 720);
};

// Compares each channel on its own and ignores alpha.
inline bool near(eng::PixelBuffer::Rgba p, int r, int g, int b, int tol = 8) {
    return std::abs(p.r - r) <= tol && std::abs(p.g - g) <= tol && std::abs(p.b - b) <= tol;
}

// Counts the pixels of a box that match the colour.
inline int countColour(const eng::PixelBuffer& px, eng::Box area, int r, int g, int b, int tol = 8) {
    int n = 0;
    for (int y = int(area.y); y < int(area.y + area.h); ++y)
        for (int x = int(area.x); x < int(area.x + area.w); ++x)
            n += near(px.at(x, y), r, g, b, tol);
    return n;
}

} // namespace vmtest
