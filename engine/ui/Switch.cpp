/*
 * Shows an on/off state as one of two pictures or as a drawn track with a sliding knob, and flips
 * it on a tap. Every change goes through setState, which stores the value and has refresh redraw
 * whichever parts exist.
 */
#include "engine/ui/Switch.h"

#include "engine/display/Image.h"
#include "engine/display/Rect.h"
#include "engine/input/Events.h"

namespace eng {

Switch::Switch(SwitchOptions options) : m_opts(std::move(options)) {
    if (!m_opts.onFile.empty() || !m_opts.offFile.empty()) {
        // With only one picture given, both states show it.
        const std::string& onPath = m_opts.onFile.empty() ? m_opts.offFile : m_opts.onFile;
        const std::string& offPath = m_opts.offFile.empty() ? m_opts.onFile : m_opts.offFile;
        m_onImage = add<Image>(onPath, m_opts.width, m_opts.height, m_opts.baseDir).ref();
        m_offImage = add<Image>(offPath, m_opts.width, m_opts.height, m_opts.baseDir).ref();
    } else {
        // Leaves 3 units of track above and below the round knob.
        const float h = m_opts.height, knob = h - 6;
        m_track = add<Rect>(m_opts.width, h, h / 2).ref();
        m_knob = add<Rect>(knob, knob, knob / 2).ref();
        if (auto* k = m_knob.as<Rect>()) k->setFillColor(m_opts.knobColor);
    }
    refresh();
    addTapListener([this](TapEvent&) {
        if (!m_opts.enabled) return false;
        setState(!m_opts.on, true);
        return true;
    });
    // A press on the switch is its own: nothing below starts a touch through it.
    addTouchListener([this](TouchEvent&) { return m_opts.enabled; });
}

// The new state is stored and drawn before onChange runs. Setting the same state again notifies
// nobody.
void Switch::setState(bool on, bool notify) {
    bool changed = on != m_opts.on;
    m_opts.on = on;
    refresh();
    if (changed && notify && m_opts.onChange) m_opts.onChange(*this, on);
}

void Switch::refresh() {
    if (auto* i = m_onImage.get()) i->setVisible(m_opts.on);
    if (auto* i = m_offImage.get()) i->setVisible(!m_opts.on);
    if (auto* t = m_track.as<Rect>()) t->setFillColor(m_opts.on ? m_opts.onColor : m_opts.offColor);
    if (auto* k = m_knob.get()) {
        // Offset from the track's centre: a 60 x 30 switch puts its knob at 15 or -15.
        float travel = (m_opts.width - m_opts.height) / 2;
        k->setX(m_opts.on ? travel : -travel);
    }
}

} // namespace eng
