#pragma once
// application/x-www-form-urlencoded serialisation as browsers do it (the
// URL standard's serializer): UTF-8 bytes; ASCII letters, digits, "*",
// "-", "." and "_" kept; space as "+"; every other byte as "%XX" with
// upper-case hex; pairs joined by "&" in the order given.

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace workflow {

using FormPair = std::pair<std::string_view, std::string_view>;

std::string form_urlencode(std::string_view text);
std::string form_urlencode(std::initializer_list<FormPair> pairs);
std::string form_urlencode(const FormPair* pairs, std::size_t count);

}  // namespace workflow
