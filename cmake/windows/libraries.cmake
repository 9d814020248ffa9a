# What the Windows build has in place of the Debian libraries: nothing
# third-party is linked on Windows. nlohmann-json and fmt come from Debian's
# headers, through a folder that holds only those two (never the whole
# system include folder, whose Linux headers would shadow mingw's).
set(ostrel_header_root ${CMAKE_BINARY_DIR}/third-party-include)
file(MAKE_DIRECTORY ${ostrel_header_root})
foreach(library nlohmann fmt)
  if(NOT EXISTS /usr/include/${library})
    message(FATAL_ERROR "/usr/include/${library} is missing: scripts/install-deps.sh installs it")
  endif()
  file(CREATE_LINK /usr/include/${library} ${ostrel_header_root}/${library} SYMBOLIC)
endforeach()

add_library(ostrel_nlohmann_json INTERFACE)
target_include_directories(ostrel_nlohmann_json SYSTEM INTERFACE ${ostrel_header_root})
add_library(nlohmann_json::nlohmann_json ALIAS ostrel_nlohmann_json)

# fmt in header-only mode would compile its formatting core into every file
# (about a quarter more compile time each); one file of ours instantiates it.
add_library(ostrel_fmt STATIC ${CMAKE_CURRENT_LIST_DIR}/fmt_instance.cpp)
target_include_directories(ostrel_fmt SYSTEM PUBLIC ${ostrel_header_root})
add_library(fmt::fmt ALIAS ostrel_fmt)

# Windows 10's API set (the chain-engine and BCrypt declarations need it);
# the headers' min/max macros would break std::min/std::max.
add_compile_definitions(_WIN32_WINNT=0x0A00 WINVER=0x0A00 UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX)
