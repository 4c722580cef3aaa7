/*
 * Draws one row as a group of background, avatar, place and score, built in that order so the
 * texts lie above the pictures. The panel makes the row and then fills it through updateLive(), or
 * through showEntry() while waiting for a start. Text and avatar nodes are kept as references and
 * checked before each use.
 */
#include "game/tournaments/tournamentRow.h"

#include "game/app/utilities.h"
#include "game/configs/configFonts.h"

namespace vm {

namespace {
constexpr eng::Color kPlayerColor{1, 0.93f, 0.34f, 1};
constexpr eng::Color kOtherColor{1, 1, 1, 1};
constexpr float kAvatarX = -56;
constexpr float kTextX = 36;
// Outlives the accessors that return a reference to it when a text node is gone.
const std::string kEmpty;
} // namespace

TournamentRow::TournamentRow(const ConfigFonts& fonts, bool isPlayer) : m_isPlayer(isPlayer) {
    add<eng::Image>(isPlayer ? "slots/images/tournament/row-me.png" : "slots/images/tournament/row.png",
                    kWidth, kHeight);
    if (isPlayer) {
        auto& me = add<eng::Image>("slots/images/tournament/me.png", 80.f, 80.f);
        me.setX(kAvatarX);
        m_avatarImage = me.ref();
    } else {
        setAvatar(1);
    }
    eng::Color color = isPlayer ? kPlayerColor : kOtherColor;
    auto& place = add<eng::Text>("", eng::TextStyle{fonts.get("machine", 2), 43, eng::TextAlign::Center, 0});
    place.setPosition(kTextX, -13);
    place.setFillColor(color);
    m_placeText = place.ref();
    auto& score = add<eng::Text>("0", eng::TextStyle{fonts.get("machine", 3), 18, eng::TextAlign::Center, 0});
    score.setPosition(kTextX, 25);
    score.setFillColor(color);
    m_scoreText = score.ref();
}

const std::string& TournamentRow::placeText() const {
    auto* t = m_placeText.as<eng::Text>();
    return t ? t->text() : kEmpty;
}

const std::string& TournamentRow::scoreText() const {
    auto* t = m_scoreText.as<eng::Text>();
    return t ? t->text() : kEmpty;
}

// The player's picture is fixed, and an unchanged number is skipped to spare rebuilding the image.
// A new picture takes the child index of the old one. On the first call there is none, so it goes
// to index 1, just above the background.
void TournamentRow::setAvatar(int avatar) {
    if (m_isPlayer || avatar == m_avatar) return;
    m_avatar = avatar;
    int index = -1;
    if (auto* old = m_avatarImage.get()) {
        index = indexOf(*old);
        old->removeSelf();
    }
    auto image =
        std::make_unique<eng::Image>("hud/images/avatars/" + std::to_string(avatar) + ".png", 70.f, 70.f);
    image->setX(kAvatarX);
    m_avatarImage = image->ref();
    insert(std::move(image), index < 0 ? 1 : index);
}

// Leaves m_place untouched, since an entry number is not a rank.
void TournamentRow::showEntry(int64_t entry) {
    if (auto* t = m_placeText.as<eng::Text>()) {
        t->setFontSize(45);
        t->setText(number_format(static_cast<double>(entry), 0));
    }
    if (auto* t = m_scoreText.as<eng::Text>()) {
        t->setFontSize(17);
        t->setText("Enrolled");
    }
}

// Only the fields that are set are applied, so a caller can move a row without changing its texts.
void TournamentRow::updateLive(const RowUpdate& u) {
    if (u.avatar) setAvatar(*u.avatar);
    if (u.place) {
        m_place = *u.place;
        if (auto* t = m_placeText.as<eng::Text>()) t->setText(std::to_string(*u.place));
    }
    if (u.coins)
        if (auto* t = m_scoreText.as<eng::Text>()) t->setText(number_format(*u.coins, 0));
    if (u.y) setY(*u.y);
}

} // namespace vm
