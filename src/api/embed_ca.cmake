# Writes the extra trusted CA (PEM) as a byte array: cmake -DCA_FILE= -DOUT= -P embed_ca.cmake
set(bytes "")
if(CA_FILE)
  file(READ "${CA_FILE}" hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
endif()
file(WRITE "${OUT}.tmp"
"// Generated at build time from OSTREL_PANEL_EXTRA_CA; do not edit.
#include <cstddef>
namespace api::detail {
extern const char panel_extra_ca_pem[];
extern const std::size_t panel_extra_ca_pem_size;
const char panel_extra_ca_pem[] = {${bytes}0x00};
const std::size_t panel_extra_ca_pem_size = sizeof(panel_extra_ca_pem) - 1;
}  // namespace api::detail
")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.tmp")
