#pragma once
// What the texts of paint passes showed, for tests that check a screen by
// what a member can read: while a witness lives, each text drawn with
// draw_text on its thread is noted with where it went and whether it
// showed whole (no ellipsis, nothing of its rectangle clipped away).

#include <string>
#include <utility>
#include <vector>

#include "paint/surface.h"

namespace paint {

struct WitnessedText {
    std::string text;
    PixelBox box;    // its rectangle, in device pixels
    PixelBox shown;  // what of the rectangle the clip and the surface let through
    bool ellipsized = false;
    bool whole() const { return !ellipsized && shown == box; }
};

class TextWitness {
  public:
    // Witnesses in place of an outer one until it goes.
    TextWitness();
    ~TextWitness();
    TextWitness(const TextWitness&) = delete;
    TextWitness& operator=(const TextWitness&) = delete;

    const std::vector<WitnessedText>& texts() const { return m_texts; }
    void clear() { m_texts.clear(); }

    // For draw_text: the witness of this thread, or null.
    static TextWitness* current();
    void note(WitnessedText text) { m_texts.push_back(std::move(text)); }

  private:
    std::vector<WitnessedText> m_texts;
    TextWitness* m_outer;
};

}  // namespace paint
