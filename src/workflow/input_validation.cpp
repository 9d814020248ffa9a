/*
 * Decides whether text typed into the form, or a field key, has an acceptable shape, without
 * changing any state. Link checking is the largest part: the text is split into lines, each
 * non-blank line is taken apart into scheme, authority, host and port, and the host goes on to the
 * IPv6, IPv4 or domain rules. The remaining checks cover score limits, field keys and PNG data
 * URLs, and stand apart from the link code. Callers get a yes or no, except for score limits,
 * which come back as a number or nothing.
 */
#include "workflow/input_validation.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <limits>
#include <vector>

#include "core/png_data_url.h"
#include "core/text.h"

namespace workflow {

namespace {

bool is_ascii_alpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ascii_hex(char c) { return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
char to_lower_ascii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
// Valid only for a character that passed is_ascii_hex; 'F' becomes 'f' and gives 5 + 10 = 15.
int hex_value(char c) {
    if (is_ascii_digit(c)) return c - '0';
    return to_lower_ascii(c) - 'a' + 10;
}

// The IPv4 number parser of the URL standard: decimal, "0x" hexadecimal or
// leading-zero octal.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view part) {
    // An empty part is no number, so "1..2" is refused, while a bare "0x" reads as zero below.
    if (part.empty()) return std::nullopt;
    int radix = 10;
    // The prefix picks the radix: "0x10" is 16, "010" is 8 and "10" is 10. "08" chooses octal and
    // is then refused for its 8. A lone "0" is too short for either prefix and stays decimal.
    if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
        radix = 16;
        part.remove_prefix(2);
    } else if (part.size() >= 2 && part[0] == '0') {
        radix = 8;
        part.remove_prefix(1);
    }
    if (part.empty()) return 0;
    std::uint64_t value = 0;
    for (char c : part) {
        int digit;
        if (radix == 16 && is_ascii_hex(c))
            digit = hex_value(c);
        else if (radix == 10 && is_ascii_digit(c))
            digit = c - '0';
        else if (radix == 8 && c >= '0' && c <= '7')
            digit = c - '0';
        else
            return std::nullopt;
        value = value * radix + digit;
        // Checked after each digit, which keeps value small enough that the next multiplication by
        // up to 16 cannot overflow 64 bits, however long the part is.
        if (value > 0xFFFFFFFFull * 256) return std::nullopt;  // far beyond any valid address
    }
    return value;
}

// Returns at least one part, even for empty text, so callers may use back() without a check.
// Neighbouring and trailing dots give empty parts: "a." gives "a" and "".
std::vector<std::string_view> split_dots(std::string_view text) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        std::size_t dot = text.find('.', start);
        if (dot == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, dot - start));
        start = dot + 1;
    }
}

// Tells whether the host must be read as an IPv4 address. Only the last part counts, so "a.b.7" is
// sent to parse_ipv4 and refused there instead of passing as a domain.
bool ends_in_a_number(std::string_view host) {
    auto parts = split_dots(host);
    // One trailing dot is ignored, so "10.0.0.1." is judged by its "1".
    if (parts.back().empty()) {
        if (parts.size() == 1) return false;
        parts.pop_back();
    }
    std::string_view last = parts.back();
    // Octal validity plays no part here: "09" counts as a number and is left for parse_ipv4 to
    // refuse.
    if (!last.empty() && std::all_of(last.begin(), last.end(), is_ascii_digit)) return true;
    if (last.size() >= 2 && last[0] == '0' && (last[1] == 'x' || last[1] == 'X')) {
        return std::all_of(last.begin() + 2, last.end(), is_ascii_hex);
    }
    return false;
}

// Accepts one to four parts, where the last one fills all the bytes the others leave: "127.1" is a
// valid short form.
bool parse_ipv4(std::string_view host) {
    auto parts = split_dots(host);
    if (parts.back().empty() && parts.size() > 1) parts.pop_back();
    if (parts.size() > 4) return false;
    std::vector<std::uint64_t> numbers;
    for (auto part : parts) {
        auto n = parse_ipv4_number(part);
        if (!n) return false;
        numbers.push_back(*n);
    }
    // Each part but the last stands for a single byte.
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
        if (numbers[i] > 255) return false;
    }
    // The last part covers 5 - n bytes for n parts. Four parts leave 256 as the limit, two parts
    // leave 256 cubed, so in "127.1" the 1 may go up to 16777215.
    std::uint64_t limit = 1;
    for (std::size_t i = 0; i < 5 - numbers.size(); ++i) limit *= 256;
    return numbers.back() < limit;
}

// The IPv6 parser of the URL standard, reduced to accept or refuse.
bool parse_ipv6(std::string_view input) {
    std::array<std::uint16_t, 8> address{};
    // Counts the 16-bit groups passed so far; a "::" counts as one and its position is kept in
    // compress.
    int piece_index = 0;
    std::optional<int> compress;
    std::size_t p = 0;
    auto at = [&](std::size_t i) -> int { return i < input.size() ? input[i] : -1; };
    // A leading colon is valid only as half of "::"; "::1" starts with piece_index 1 and compress
    // set.
    if (at(p) == ':') {
        if (at(p + 1) != ':') return false;
        p += 2;
        ++piece_index;
        compress = piece_index;
    }
    while (at(p) != -1) {
        if (piece_index == 8) return false;
        // A colon here is the second of a pair, since the first was consumed after the previous
        // group. Only one "::" is allowed, because two would leave their lengths open.
        if (at(p) == ':') {
            if (compress) return false;
            ++p;
            ++piece_index;
            compress = piece_index;
            continue;
        }
        int value = 0;
        int length = 0;
        // A group has at most four hex digits; a fifth is left unread and refused below as an
        // unexpected character.
        while (length < 4 && at(p) != -1 && is_ascii_hex(static_cast<char>(at(p)))) {
            value = value * 16 + hex_value(static_cast<char>(at(p)));
            ++p;
            ++length;
        }
        if (at(p) == '.') {
            if (length == 0) return false;
            p -= length;
            // The tail takes two groups, so no more than six may come before it.
            if (piece_index > 6) return false;
            int numbers_seen = 0;
            while (at(p) != -1) {
                int ipv4_piece = -1;
                if (numbers_seen > 0) {
                    // A dot must stand between numbers, and a fourth number must end the text.
                    if (at(p) == '.' && numbers_seen < 4)
                        ++p;
                    else
                        return false;
                }
                if (at(p) == -1 || !is_ascii_digit(static_cast<char>(at(p)))) return false;
                while (at(p) != -1 && is_ascii_digit(static_cast<char>(at(p)))) {
                    int number = at(p) - '0';
                    // A number that starts with 0 cannot go on, so "01" is refused while "0" is
                    // fine.
                    if (ipv4_piece == -1)
                        ipv4_piece = number;
                    else if (ipv4_piece == 0)
                        return false;
                    else
                        ipv4_piece = ipv4_piece * 10 + number;
                    if (ipv4_piece > 255) return false;
                    ++p;
                }
                // Two numbers share one group: 1 and 2 give 1 * 256 + 2 = 258. The group index
                // moves on after the second and fourth.
                address[piece_index] = static_cast<std::uint16_t>(address[piece_index] * 0x100 + ipv4_piece);
                ++numbers_seen;
                if (numbers_seen == 2 || numbers_seen == 4) ++piece_index;
            }
            if (numbers_seen != 4) return false;
            break;
        } else if (at(p) == ':') {
            ++p;
            // A single colon must be followed by something, so "1:" fails while "1::" goes on.
            if (at(p) == -1) return false;
        } else if (at(p) != -1) {
            return false;
        }
        address[piece_index] = static_cast<std::uint16_t>(value);
        ++piece_index;
    }
    if (compress) {
        return true;  // the compressed run fills the remaining pieces
    }
    // Without "::" all eight groups must be written out, so "1:2:3" is refused.
    return piece_index == 8;
}

bool is_forbidden_host_code_point(char32_t c) {
    switch (c) {
        case 0x00:
        case 0x09:
        case 0x0A:
        case 0x0D:
        case 0x20:
        case '#':
        case '/':
        case ':':
        case '<':
        case '>':
        case '?':
        case '@':
        case '[':
        case '\\':
        case ']':
        case '^':
        case '|':
            return true;
        default:
            return false;
    }
}

// A domain refuses more than a host in general: also all control characters, DEL, and a percent
// sign left over from a broken escape.
bool is_forbidden_domain_code_point(char32_t c) {
    return is_forbidden_host_code_point(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

// Host parsing of a special URL. Domains are lower-cased ASCII or checked
// for forbidden code points only: full IDNA mapping is not needed to tell a
// link with a host from one without.
bool parse_special_host(std::string_view input) {
    if (input.empty()) return false;
    if (input.front() == '[') {
        // A lone "[" is its own last character and fails the first test; "[]" reaches parse_ipv6
        // as empty text and is refused there.
        if (input.back() != ']' || input.size() < 2) return false;
        return parse_ipv6(input.substr(1, input.size() - 2));
    }
    // Escapes are decoded before the forbidden characters are looked for, so "a%2Fb" becomes "a/b"
    // and is refused. An escape without two hex digits keeps its percent sign and fails for that.
    std::string decoded;
    for (std::size_t i = 0; i < input.size(); ++i) {
        if (input[i] == '%' && i + 2 < input.size() && is_ascii_hex(input[i + 1]) && is_ascii_hex(input[i + 2])) {
            decoded.push_back(static_cast<char>(hex_value(input[i + 1]) * 16 + hex_value(input[i + 2])));
            i += 2;
        } else {
            decoded.push_back(input[i]);
        }
    }
    std::string ascii;
    std::size_t pos = 0;
    while (pos < decoded.size()) {
        // U+FFFD is what invalid UTF-8 decodes to, and no domain may hold it.
        char32_t c = core::next_char(decoded, pos);
        if (c == 0xFFFD) return false;
        if (is_forbidden_domain_code_point(c)) return false;
        if (c < 0x80)
            ascii.push_back(to_lower_ascii(static_cast<char>(c)));
        else
            core::append_utf8(ascii, c);
    }
    if (ascii.empty()) return false;
    // Tested on the decoded, lower-cased text, so a number written with escapes or as "0X7F" still
    // follows the IPv4 rules.
    if (ends_in_a_number(ascii)) return parse_ipv4(ascii);
    return true;
}

}  // namespace

// Accepts a single http or https link with a valid host and no user name or password. Path, query
// and fragment are not examined.
bool is_complete_web_link(std::string_view line) {
    // Leading and trailing C0 controls and spaces go; tabs and newlines
    // anywhere are removed.
    while (!line.empty() && static_cast<unsigned char>(line.front()) <= 0x20) line.remove_prefix(1);
    while (!line.empty() && static_cast<unsigned char>(line.back()) <= 0x20) line.remove_suffix(1);
    std::string input;
    for (char c : line) {
        if (c != '\t' && c != '\n' && c != '\r') input.push_back(c);
    }

    // Scheme.
    if (input.empty() || !is_ascii_alpha(input[0])) return false;
    std::size_t p = 0;
    std::string scheme;
    while (p < input.size() && (is_ascii_alpha(input[p]) || is_ascii_digit(input[p]) || input[p] == '+' ||
                                input[p] == '-' || input[p] == '.')) {
        scheme.push_back(to_lower_ascii(input[p]));
        ++p;
    }
    // Text without a colon after the scheme, such as "example.com", is refused as incomplete.
    if (p == input.size() || input[p] != ':') return false;
    ++p;
    // The scheme was lower-cased while it was collected, so "HTTPS:" passes too.
    if (scheme != "http" && scheme != "https") return false;

    // Special schemes skip any run of slashes and backslashes before the
    // authority.
    while (p < input.size() && (input[p] == '/' || input[p] == '\\')) ++p;

    // The authority ends at the first slash, backslash, "?" or "#"; what follows cannot affect the
    // host.
    std::size_t end = p;
    while (end < input.size() && input[end] != '/' && input[end] != '\\' && input[end] != '?' && input[end] != '#') {
        ++end;
    }
    std::string_view authority = std::string_view(input).substr(p, end - p);

    // The last "@" divides user info from host, so in "a@b@c" the host is "c".
    const std::size_t at = authority.rfind('@');
    if (at != std::string_view::npos) {
        std::string_view userinfo = authority.substr(0, at);
        const std::size_t colon = userinfo.find(':');
        std::string_view user = userinfo.substr(0, colon);
        std::string_view password = colon == std::string_view::npos ? std::string_view{} : userinfo.substr(colon + 1);
        if (!user.empty() || !password.empty()) return false;
        authority.remove_prefix(at + 1);
        if (authority.empty()) return false;
    }

    // Host and port; a colon inside brackets belongs to an IPv6 address.
    bool inside_brackets = false;
    // In "[::1]:8080" the colons inside the brackets are passed over and the one after "]" starts
    // the port. If none is found, npos makes the host the whole authority.
    std::size_t colon = std::string_view::npos;
    for (std::size_t i = 0; i < authority.size(); ++i) {
        if (authority[i] == '[')
            inside_brackets = true;
        else if (authority[i] == ']')
            inside_brackets = false;
        else if (authority[i] == ':' && !inside_brackets) {
            colon = i;
            break;
        }
    }
    std::string_view host = authority.substr(0, colon);
    if (!parse_special_host(host)) return false;
    if (colon != std::string_view::npos) {
        std::string_view port = authority.substr(colon + 1);
        // An empty port, as in "host:", passes because there are no digits to fail.
        if (!std::all_of(port.begin(), port.end(), is_ascii_digit)) return false;
        std::uint64_t value = 0;
        for (char c : port) {
            value = value * 10 + static_cast<std::uint64_t>(c - '0');
            // Checked after each digit, so a long run of digits is refused long before value could
            // overflow.
            if (value > 65535) return false;
        }
    }
    return true;
}

// One link per line. Blank lines are skipped and empty text is valid; the first bad line refuses
// the whole text.
bool validate_evidence_links(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        std::string_view line =
            text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        line = core::trim_unicode_space(line);
        if (!line.empty() && !is_complete_web_link(line)) return false;
        // Needed before the step below: npos + 1 wraps to 0 and would start the scan over without
        // end.
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return true;
}

// Reads a whole string as a floating-point number, or gives nothing when any character is left
// over. "-2.5e1" loses its sign, reads as 25 and comes back as -25.
std::optional<double> parse_score_limit(std::string text) {
    std::string_view rest = text;
    bool negative = false;
    // from_chars does not accept a leading plus, so the sign is taken off here and put back on
    // return; a second sign then fails the digit count.
    if (!rest.empty() && (rest.front() == '+' || rest.front() == '-')) {
        negative = rest.front() == '-';
        rest.remove_prefix(1);
    }
    std::string lowered;
    for (char c : rest) lowered.push_back(to_lower_ascii(c));
    if (lowered == "inf" || lowered == "infinity") {
        return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    }
    // The sign is dropped for NaN, so "-nan" and "nan" give the same result.
    if (lowered == "nan") return std::numeric_limits<double>::quiet_NaN();

    // digits [. digits] | . digits, then an optional exponent.
    std::size_t p = 0;
    std::size_t int_digits = 0;
    while (p < rest.size() && is_ascii_digit(rest[p])) ++p, ++int_digits;
    std::size_t frac_digits = 0;
    if (p < rest.size() && rest[p] == '.') {
        ++p;
        while (p < rest.size() && is_ascii_digit(rest[p])) ++p, ++frac_digits;
    }
    // At least one digit must stand on either side of the point: "5." and ".5" pass, "." does not.
    if (int_digits + frac_digits == 0) return std::nullopt;
    if (p < rest.size() && (rest[p] == 'e' || rest[p] == 'E')) {
        ++p;
        if (p < rest.size() && (rest[p] == '+' || rest[p] == '-')) ++p;
        std::size_t exp_digits = 0;
        while (p < rest.size() && is_ascii_digit(rest[p])) ++p, ++exp_digits;
        // An exponent marker needs digits after it, so "1e" and "1e+" are refused. This also means
        // a character always follows "e" when it is looked at again below.
        if (exp_digits == 0) return std::nullopt;
    }
    if (p != rest.size()) return std::nullopt;

    double value = 0;
    auto [ptr, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
    if (ec == std::errc::result_out_of_range) {
        // Overflow reads as infinity and underflow as zero, as a float parse
        // does; a negative exponent is what makes a number underflow.
        const std::size_t e = rest.find_first_of("eE");
        const bool underflow = e != std::string_view::npos && rest[e + 1] == '-';
        value = underflow ? 0.0 : std::numeric_limits<double>::infinity();
    } else if (ec != std::errc{} || ptr != rest.data() + rest.size()) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

// Accepts 1 to 96 ASCII letters, digits or underscores that are not a reserved name. The
// comparison is case-sensitive, so "Notes" passes while "notes" does not.
bool is_supported_checklist_key(std::string_view key) {
    if (key.empty() || key.size() > 96) return false;
    for (char c : key) {
        if (!is_ascii_alpha(c) && !is_ascii_digit(c) && c != '_') return false;
    }
    static constexpr std::string_view reserved[] = {
        "id",
        "ok",
        "notes",
        "intent",
        "summary",
        "cadetName",
        "cadetUserId",
        "cadetSteamid",
        "cadetDiscordId",
        "cadetRegimentId",
        "trainerRegimentId",
        "swrpExperience",
        "signatureData",
        "selectedStampId",
        "companionClipIds",
        "saveSignatureDefault",
        "__proto__",
        "prototype",
        "constructor",
    };
    for (auto r : reserved) {
        if (key == r) return false;
    }
    return true;
}

// Accepts three kinds of key: "check." with a supported checklist key, "rubric." with a section
// and suffix, and the fixed names.
bool is_form_field_key(std::string_view key) {
    if (key.size() > 5 && key.starts_with("check.")) {
        return is_supported_checklist_key(key.substr(6));
    }
    if (key.size() > 5 && key.starts_with("rubric.")) {
        std::string_view rest = key.substr(7);
        // A section id cannot hold a dot, so the first one ends it: "rubric.drill.score" splits
        // into "drill" and "score", while "rubric.a.b.score" leaves "b.score" and is refused.
        const std::size_t dot = rest.find('.');
        if (dot != std::string_view::npos) {
            std::string_view section = rest.substr(0, dot);
            std::string_view suffix = rest.substr(dot + 1);
            if (section.empty() || section.size() > 128) return false;
            for (char c : section) {
                if (!is_ascii_alpha(c) && !is_ascii_digit(c) && c != '_' && c != '-') return false;
            }
            // These suffixes match the fields that rubric_section in form_rows.cpp creates; a new
            // one has to be added in both places.
            return suffix == "score" || suffix == "notes" || suffix == "verified";
        }
    }
    static constexpr std::string_view fixed[] = {
        "query",
        "title",
        "notes",
        "reason",
        "summary",
        "severity",
        "cadetName",
        "cadetUserId",
        "targetUserId",
        "cadetSteamid",
        "supportNotes",
        "trainingDate",
        "effectiveDate",
        "evidenceLinks",
        "evidenceNotes",
        "cadetDiscordId",
        "swrpExperience",
        "requestedRankId",
        "cadetRegimentId",
        "sourceRegimentId",
        "targetRegimentId",
        "trainerRegimentId",
        "evidenceSkippedReason",
        "evidenceSkippedConfirmation",
    };
    // A rubric key without a second dot also arrives here and is refused, since no fixed name
    // matches it.
    for (auto f : fixed) {
        if (key == f) return true;
    }
    return false;
}

// Only the decoding and the leading bytes are checked, so a truncated or damaged image can still
// pass.
bool validate_png_data_url(std::string_view text) {
    auto bytes = core::png_data_url_bytes(text);
    // The size test comes first because std::equal reads eight bytes from the decoded data without
    // a bound of its own.
    if (!bytes || bytes->size() < 8) return false;
    static constexpr std::uint8_t png[] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    return std::equal(std::begin(png), std::end(png), bytes->begin());
}

}  // namespace workflow
