#pragma once
// A row of the tournament panel's rank window and end display: background, avatar, place and score.
// The player's row has its own background and picture and yellow type; the others are white.
#include <cstdint>
#include <optional>
#include <string>

#include "engine/display/Group.h"
#include "engine/display/Objects.h"

namespace vm {

class ConfigFonts;

struct RowUpdate {
    std::optional<int> avatar;   // others only: the avatar number (hud/images/avatars/<n>.png)
    std::optional<int> place;    // 1-based
    std::optional<double> coins; // the score in coins (bet multiples x the displayed bet)
    std::optional<float> y;      // where the row sits in its parent
};

class TournamentRow : public eng::Group {
  public:
    static constexpr float kWidth = 200;
    static constexpr float kHeight = 88;

    TournamentRow(const ConfigFonts& fonts, bool isPlayer);

    bool isPlayer() const { return m_isPlayer; }
    int avatar() const { return m_avatar; }
    // 0 until a place is shown.
    int place() const { return m_place; }
    const std::string& placeText() const;
    const std::string& scoreText() const;
    eng::Image* avatarImage() const { return m_avatarImage.as<eng::Image>(); }

    void updateLive(const RowUpdate& update);
    // The player's row as an entry of a tournament not yet started: the entry number large, "Enrolled"
    // small below it.
    void showEntry(int64_t entry);

  private:
    void setAvatar(int avatar);

    bool m_isPlayer;
    int m_avatar = 0;
    int m_place = 0;
    eng::NodeRef m_avatarImage, m_placeText, m_scoreText;
};

} // namespace vm
