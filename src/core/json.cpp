/*
 * Parses JSON text strictly into one of two value types and writes such values back, reporting
 * failures as Error texts. nlohmann's parser sends its events to StrictBuilder, which grows the
 * tree in place and stops the parse by returning false. Its stack holds the open containers and a
 * slot pointer remembers where the next member's value goes. The templates serve both the sorted
 * and the insertion-ordered type, and the public functions only pick one.
 */
#include "core/json.h"

#include <fmt/format.h>
#include <string>
#include <type_traits>
#include <unordered_set>
#include <vector>

#include "core/text.h"

namespace core {

namespace {

// nlohmann quotes the token it stopped at ("...; last read: '<token>'",
// "number overflow parsing '<token>'"), which can be a whole megabyte of
// digits: keep a short excerpt of it.
std::string shorten_parser_message(const std::string& message) {
    // The outermost quotes are used because the token may hold quotes itself. With no quote, or
    // just one, the message is returned whole.
    const auto open = message.find('\'');
    const auto close = message.rfind('\'');
    if (open == std::string::npos || close <= open) return message;
    const std::string_view token = std::string_view(message).substr(open + 1, close - open - 1);
    return message.substr(0, open + 1) + excerpt(token) + message.substr(close);
}

// Builds the value tree like nlohmann's own DOM parser, but refuses an
// object that names a key twice (the panel and our files never do, and
// silently keeping one of two values would hide a fault) and nesting
// deeper than `json_depth_limit`.
template <class BasicJson>
class StrictBuilder : public nlohmann::json_sax<BasicJson> {
  public:
    using number_integer_t = typename BasicJson::number_integer_t;
    using number_unsigned_t = typename BasicJson::number_unsigned_t;
    using number_float_t = typename BasicJson::number_float_t;
    using string_t = typename BasicJson::string_t;
    using binary_t = typename BasicJson::binary_t;
    using object_t = typename BasicJson::object_t;
    // ordered_map finds a key by walking its members; a parse that looked
    // up every new key that way would be quadratic in the key count.
    static constexpr bool keeps_insertion_order = std::is_same_v<BasicJson, OrderedJson>;

    // The builder writes straight into the caller's value, which must outlive it and may be left
    // half built when a parse fails.
    explicit StrictBuilder(BasicJson& root) : m_root(root) {}

    bool null() override { return put(BasicJson(nullptr)); }
    bool boolean(bool v) override { return put(BasicJson(v)); }
    bool number_integer(number_integer_t v) override { return put(BasicJson(v)); }
    bool number_unsigned(number_unsigned_t v) override { return put(BasicJson(v)); }
    bool number_float(number_float_t v, const string_t&) override { return put(BasicJson(v)); }
    bool string(string_t& v) override { return put(BasicJson(std::move(v))); }
    // JSON text has no binary values, so such an event is refused.
    bool binary(binary_t&) override { return false; }

    bool start_object(std::size_t) override { return open(nlohmann::detail::value_t::object); }
    // Adds the member with a null value and remembers its address; the value's own event follows
    // and fills it through place.
    bool key(string_t& k) override {
        Level& level = m_stack.back();
        auto& members = level.container->template get_ref<object_t&>();
        if constexpr (keeps_insertion_order) {
            // The set takes a copy, so k is still whole for the error message here and for the
            // move below.
            if (!level.keys.insert(k).second) return duplicate(k);
            // Going through the underlying container appends directly and skips the ordered map's
            // own search for the key. The key set has already ruled out a duplicate.
            auto& entries = static_cast<typename object_t::Container&>(members);
            entries.emplace_back(std::move(k), BasicJson());
            // A later append to this object may move its entries, but by then the value has been
            // placed and any container inside it closed. The next key sets the slot anew.
            m_key_slot = &entries.back().second;
        } else {
            auto [it, inserted] = members.emplace(k, BasicJson());
            if (!inserted) return duplicate(k);
            m_key_slot = &it->second;
        }
        return true;
    }
    bool end_object() override {
        m_stack.pop_back();
        return true;
    }
    bool start_array(std::size_t) override { return open(nlohmann::detail::value_t::array); }
    bool end_array() override {
        m_stack.pop_back();
        return true;
    }
    // Called for faults the parser finds itself. Refusals made by this class set m_error on their
    // own and do not pass through here.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override {
        m_error = ex.what();
        // nlohmann prefixes its texts with "[json.exception.parse_error.101] ".
        if (auto pos = m_error.find("] "); m_error.starts_with("[json.exception") && pos != std::string::npos) {
            m_error.erase(0, pos + 2);
        }
        m_error = shorten_parser_message(m_error);
        return false;
    }

    const std::string& error() const { return m_error; }

  private:
    // The container pointer leads into the tree under construction. It stays good because a parent
    // gains no elements while a child is open.
    struct Level {
        BasicJson* container = nullptr;
        std::unordered_set<std::string> keys;  // only filled for ordered objects
    };

    bool open(nlohmann::detail::value_t kind) {
        // The test runs before the new level is pushed, so exactly json_depth_limit levels are
        // accepted and the next one is refused.
        if (m_stack.size() >= json_depth_limit) {
            m_error = fmt::format("arrays and objects nest deeper than {} levels", json_depth_limit);
            return false;
        }
        BasicJson* slot = place(BasicJson(kind));
        if (slot == nullptr) return false;
        m_stack.push_back(Level{slot, {}});
        return true;
    }
    // Returns false so that key can hand the refusal straight to the parser.
    bool duplicate(const string_t& k) {
        m_error = fmt::format("duplicate key \"{}\"", excerpt(k));
        return false;
    }
    // Puts a value where the innermost open container wants it: at the root if none is open, at
    // the end of an array, or in the slot of the latest key. The address returned is the value's
    // final place, which open needs to fill a new container there.
    BasicJson* place(BasicJson value) {
        if (m_stack.empty()) {
            m_root = std::move(value);
            return &m_root;
        }
        BasicJson& parent = *m_stack.back().container;
        if (parent.is_array()) {
            parent.push_back(std::move(value));
            return &parent.back();
        }
        *m_key_slot = std::move(value);
        return m_key_slot;
    }
    bool put(BasicJson value) { return place(std::move(value)) != nullptr; }

    BasicJson& m_root;
    std::vector<Level> m_stack;
    BasicJson* m_key_slot = nullptr;
    std::string m_error;
};

template <class BasicJson>
Result<BasicJson> parse_strict(std::string_view text) {
    BasicJson root;
    StrictBuilder<BasicJson> builder(root);
    // The last argument makes the parser refuse anything but whitespace after the value.
    bool ok = BasicJson::sax_parse(text.begin(), text.end(), &builder, nlohmann::detail::input_format_t::json, true);
    if (!ok) {
        // The fallback covers a refusal that set no message, such as the one for binary values.
        std::string reason = builder.error().empty() ? std::string("invalid JSON") : builder.error();
        return Error{fmt::format("The JSON text is not valid: {}.", reason)};
    }
    return root;
}

template <class BasicJson>
Result<std::string> dump(const BasicJson& value, JsonForm form) {
    try {
        // An indent of -1 writes everything on one line. Non-ASCII characters are written as they
        // are, and strict handling throws on a string that is not valid UTF-8, which the catch
        // turns into an Error.
        return value.dump(form == JsonForm::Pretty ? 2 : -1, ' ', false, BasicJson::error_handler_t::strict);
    } catch (const nlohmann::json::exception& ex) {
        return Error{fmt::format("The JSON value could not be written: {}.", ex.what())};
    }
}

// The names carry their article so that they fit into a sentence. Signed and unsigned integers
// share a name, since the difference is only one of storage; 1.0 is held as a float and is called
// a number.
template <class BasicJson>
std::string kind_name(const BasicJson& value) {
    switch (value.type()) {
        case nlohmann::detail::value_t::null:
            return "null";
        case nlohmann::detail::value_t::object:
            return "an object";
        case nlohmann::detail::value_t::array:
            return "an array";
        case nlohmann::detail::value_t::string:
            return "a string";
        case nlohmann::detail::value_t::boolean:
            return "a boolean";
        case nlohmann::detail::value_t::number_integer:
        case nlohmann::detail::value_t::number_unsigned:
            return "an integer";
        case nlohmann::detail::value_t::number_float:
            return "a number";
        case nlohmann::detail::value_t::binary:
        case nlohmann::detail::value_t::discarded:
            return "an unsupported value";
    }
    return "an unsupported value";
}

}  // namespace

Result<Json> parse_json(std::string_view text) { return parse_strict<Json>(text); }
Result<OrderedJson> parse_json_ordered(std::string_view text) { return parse_strict<OrderedJson>(text); }

Result<std::string> dump_json(const Json& value, JsonForm form) { return dump(value, form); }
Result<std::string> dump_json(const OrderedJson& value, JsonForm form) { return dump(value, form); }

std::string json_kind_name(const Json& value) { return kind_name(value); }
std::string json_kind_name(const OrderedJson& value) { return kind_name(value); }

}  // namespace core
