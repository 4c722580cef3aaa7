/*
 * Gives toolkit tests a resource folder of their own, an engine booted over it and a captured log.
 * SetUp makes the folder and starts the capture, the derived test writes its files and calls
 * boot(), and TearDown takes it all down again. The engine, the scene and screenshots are reached
 * through the harness, so they can be used only after boot().
 */
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/display/RenderDevice.h"
#include "engine/display/Stage.h"
#include "engine/platform/Backend.h"
#include "engine/testing/Harness.h"

namespace vmtest {

// A headless engine over a resource folder of the test's own making, with the log captured.
class ToolkitTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and the test name together keep tests that run at the same time in
        // separate processes out of each other's folders.
        m_res = std::filesystem::temp_directory_path() /
                ("vm-toolkit-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_res);
        eng::Log::setSink([this](eng::LogLevel, std::string_view line) { m_log.emplace_back(line); });
    }
    void TearDown() override {
        // The engine goes first, while its folder and the log sink still exist. The sink holds a
        // pointer to this fixture, so it must be removed before the fixture is gone.
        m_harness.reset();
        eng::Log::setSink(nullptr);
        std::filesystem::remove_all(m_res);
    }
    // Boots the engine; call after writing the fixtures the test needs.
    eng::Harness& boot() {
        eng::EngineOptions o;
        o.resources = m_res;
        m_harness = std::make_unique<eng::Harness>(o);
        return *m_harness;
    }
    eng::Engine& engine() { return m_harness->engine(); }
    eng::Group& scene() { return engine().stage().sceneLayer(); }

    void writePicture(const std::string& rel, int w, int h, eng::PixelBuffer::Rgba c = {255, 255, 255, 255}) {
        eng::PixelBuffer px{w, h, {}};
        for (int i = 0; i < w * h; ++i)
            px.rgba.insert(px.rgba.end(), {c.r, c.g, c.b, c.a});
        std::filesystem::create_directories((m_res / rel).parent_path());
        ASSERT_TRUE(eng::savePng(px, m_res / rel));
    }
    void writeFile(const std::string& rel, const std::string& text) {
        std::filesystem::create_directories((m_res / rel).parent_path());
        std::ofstream(m_res / rel) << text;
    }
    eng::PixelBuffer screenshot() {
        auto file = m_res / "shot.png";
        EXPECT_TRUE(m_harness->screenshot(file));
        return eng::loadPng(file);
    }
    // A line has to match whole; part of a line does not count.
    bool logged(const std::string& line) const {
        for (const auto& l : m_log)
            if (l == line) return true;
        return false;
    }

    std::filesystem::path m_res;
    std::unique_ptr<eng::Harness> m_harness;
    std::vector<std::string> m_log;
};

} // namespace vmtest
