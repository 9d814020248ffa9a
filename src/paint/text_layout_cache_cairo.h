#pragma once
// Shaped text layouts kept across frames: a page draws mostly the same texts
// every frame, and laying out and shaping them is most of what drawing text
// costs. Internal to the painter.

#include <cstddef>
#include <list>
#include <string>
#include <unordered_map>

struct _PangoContext;
struct _PangoLayout;

namespace paint::detail {

// Everything a layout depends on besides the font context, which is the
// same for every layout of the cache.
struct TextLayoutKey {
    std::string text;
    std::string family;
    int weight = 0;
    int pixel_size = 0;
    int width = 0;   // device pixels
    int height = 0;  // device pixels; -1 for one line per paragraph
    bool centred = false;
    bool operator==(const TextLayoutKey&) const = default;
};

struct TextLayoutKeyHash {
    std::size_t operator()(const TextLayoutKey& key) const noexcept;
};

class TextLayoutCache {
  public:
    // At most this many layouts are kept; the least recently drawn goes.
    static constexpr std::size_t kCapacity = 512;

    TextLayoutCache();
    ~TextLayoutCache();
    TextLayoutCache(const TextLayoutCache&) = delete;
    TextLayoutCache& operator=(const TextLayoutCache&) = delete;

    // The layout for `key`, laid out now or found from an earlier frame;
    // owned by the cache and valid until the next call. Null when pango
    // could not make one.
    _PangoLayout* layout(const TextLayoutKey& key);

    std::size_t size() const { return m_entries.size(); }

  private:
    struct Entry {
        TextLayoutKey key;
        _PangoLayout* layout = nullptr;
    };
    _PangoContext* m_context = nullptr;
    std::list<Entry> m_entries;  // most recently used first
    std::unordered_map<TextLayoutKey, std::list<Entry>::iterator, TextLayoutKeyHash> m_index;
};

// Lays `layout` out as draw_text does: the font, the text, the width with an
// ellipsis at the end, word wrapping and the height rule, the alignment.
void configure_text_layout(_PangoLayout* layout, const TextLayoutKey& key);

}  // namespace paint::detail
