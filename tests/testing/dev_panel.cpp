/*
 * Gives tests a local panel server and a way to steer it over a plain HTTP control port on
 * loopback. On Linux the constructor forks a python3 child, waits for its ready file and takes the
 * ports and CA path from that file; on Windows it attaches to a panel that is already running,
 * named by an environment variable. After that, token, fault, request log and reset calls all pass
 * through control(), which opens a new connection for each call and throws on failure. So
 * m_control_port must be set before any of them is used.
 */
#include "testing/dev_panel.h"

#ifdef _WIN32
// clang-format off
#include <winsock2.h>
#include <windows.h>
// clang-format on
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <vector>

#include "core/base64.h"
#include "testing/wait.h"

namespace testing_support {
namespace {

#ifndef _WIN32
std::filesystem::path server_script() {
    // An empty OSTREL_SOURCE_DIR counts as unset, and the path compiled in as OSTREL_TREE_DIR is
    // used.
    if (const char* source = std::getenv("OSTREL_SOURCE_DIR"); source != nullptr && *source != '\0') {
        return std::filesystem::path(source) / "tools" / "dev-panel" / "server.py";
    }
    return std::filesystem::path(OSTREL_TREE_DIR) / "tools" / "dev-panel" / "server.py";
}
#endif

// ASCII only and independent of the locale: 'A' (65) becomes 'a' (97), and bytes outside A to Z
// pass unchanged.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// HTTP header names compare without regard to case. The length check comes first, so b[i] stays in
// range in the loop.
bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

struct PlainAnswer {
    int status = 0;
    std::string body;
};

#ifdef _WIN32
using Socket = SOCKET;
// SOCKET is unsigned on Windows, so a failure must be compared with INVALID_SOCKET; a test for a
// negative value would never match.
constexpr Socket kNoSocket = INVALID_SOCKET;
void close_socket(Socket fd) { ::closesocket(fd); }
constexpr int kSendFlags = 0;
// Winsock once per process.
void start_sockets() {
    // A function-local static runs its initialiser once, even with several threads, and keeps the
    // result, so after a failed start later calls throw too.
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    if (!started) throw std::runtime_error("dev panel control: WSAStartup failed");
}
// A Linux path as the Wine process sees it.
std::filesystem::path wine_path(std::string unix_path) {
    // Wine maps drive Z: to the Unix root by default, so /tmp/ca.pem becomes Z:\tmp\ca.pem.
    std::replace(unix_path.begin(), unix_path.end(), '/', '\\');
    return std::filesystem::path("Z:" + unix_path);
}
#else
using Socket = int;
constexpr Socket kNoSocket = -1;
void close_socket(Socket fd) { ::close(fd); }
// Without this flag, writing to a connection the server has closed raises SIGPIPE, which by
// default ends the test process; with it, send returns -1 and plain_http throws.
constexpr int kSendFlags = MSG_NOSIGNAL;
void start_sockets() {}
#endif

// One request to the plain-HTTP control port on loopback.
PlainAnswer plain_http(int port, std::string_view method, std::string_view path, std::string_view body) {
    start_sockets();
    const Socket fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd == kNoSocket) throw std::runtime_error("dev panel control: socket failed");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close_socket(fd);
        throw std::runtime_error("dev panel control: connect failed");
    }
    // The read loop below runs until the connection closes and doesn't look at the answer's
    // Content-Length, so "Connection: close" is needed for it to finish.
    std::string request = std::string(method) + " /_control" + std::string(path) +
                          " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nContent-Type: application/json\r\n"
                          "Content-Length: " +
                          std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
    // send may take only part of the data, so the loop goes on from the first unsent byte.
    for (std::size_t sent = 0; sent < request.size();) {
        const auto n = ::send(fd, request.data() + sent, static_cast<int>(request.size() - sent), kSendFlags);
        if (n <= 0) {
            close_socket(fd);
            throw std::runtime_error("dev panel control: send failed");
        }
        sent += static_cast<std::size_t>(n);
    }
    std::string answer;
    std::vector<char> buffer(65536);
    for (;;) {
        const auto n = ::recv(fd, buffer.data(), static_cast<int>(buffer.size()), 0);
#ifndef _WIN32
        // A signal that interrupts recv is not the end of the answer, so the read is tried again.
        if (n < 0 && errno == EINTR) continue;
#endif
        if (n <= 0) break;
        answer.append(buffer.data(), static_cast<std::size_t>(n));
    }
    close_socket(fd);
    const auto end_of_head = answer.find("\r\n\r\n");
    // "HTTP/1.1 200" is 12 characters long with the code at offset 9, which is where atoi starts
    // below; it stops at the first non-digit.
    if (end_of_head == std::string::npos || answer.size() < 12) {
        throw std::runtime_error("dev panel control: no answer");
    }
    PlainAnswer result;
    result.status = std::atoi(answer.c_str() + 9);
    // Skips the four bytes of the blank line. The body is taken as it came, with no decoding of a
    // chunked transfer.
    result.body = answer.substr(end_of_head + 4);
    return result;
}

}  // namespace

bool running_under_wine() {
#ifdef _WIN32
    // Wine's ntdll exports wine_get_version and the one in Windows does not. ntdll is loaded in
    // every process, so a handle lookup is enough and nothing has to be freed.
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
    return false;
#endif
}

// Returns the first match in the logged order; header_count tells whether a name was repeated.
std::optional<std::string> LoggedRequest::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (same_name(key, name)) return value;
    }
    return std::nullopt;
}

std::size_t LoggedRequest::header_count(std::string_view name) const {
    std::size_t count = 0;
    for (const auto& entry : headers) count += same_name(entry.first, name) ? 1 : 0;
    return count;
}

DevPanel::DevPanel() : DevPanel(0, std::nullopt) {}

#ifdef _WIN32
// The panel runs beside the Wine process, started by
// tests/testing/with-dev-panel.sh, which names it "localhost": Wine's
// certificate name check refuses an IP address. This object attaches to it.
DevPanel::DevPanel(int port, std::optional<std::filesystem::path> cert_dir_to_use) {
    const char* ready = std::getenv("OSTREL_DEV_PANEL_READY");
    // The panel is already running, so a port or certificate directory asked for here could not
    // take effect; the request is refused instead of ignored.
    if (ready == nullptr || *ready == '\0' || port != 0 || cert_dir_to_use)
        throw std::runtime_error("dev panel: run the test through tests/testing/with-dev-panel.sh");
    auto info = core::parse_json(read_text(std::filesystem::path(ready)));
    if (!info) throw std::runtime_error("dev panel: unreadable ready file");
    m_port = info.value().at("port").get<int>();
    m_control_port = info.value().at("controlPort").get<int>();
    m_origin = info.value().at("origin").get<std::string>();
    m_ca_file = wine_path(info.value().at("caFile").get<std::string>());
    m_cert_dir = m_ca_file.parent_path();
    m_ca_pem = read_text(m_ca_file);
    // The panel was started before this object, so it is reset before use. This needs
    // m_control_port, hence its place at the end.
    reset();
}

DevPanel::~DevPanel() = default;

void DevPanel::stop() {}
#else
// The child's death signal is tied to the thread that forks, not to the whole process, so
// construct this on a thread that lives as long as the panel is needed.
DevPanel::DevPanel(int port, std::optional<std::filesystem::path> cert_dir_to_use) {
    m_cert_dir = cert_dir_to_use.value_or(m_dir / "certs");
    // All strings are built before the fork: in a process with several threads, the child may not
    // safely allocate memory until it calls exec.
    const std::string port_text = std::to_string(port);
    const auto ready_file = m_dir / "ready.json";
    const std::string script = server_script().string();
    const std::string cert_dir = m_cert_dir.string();
    const std::string ready = ready_file.string();

    const pid_t parent = ::getpid();
    m_pid = ::fork();
    if (m_pid < 0) throw std::runtime_error("dev panel: fork failed");
    if (m_pid == 0) {
        // The panel must not outlive a test that crashes.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent died before prctl took effect, no signal will come. The child then has
        // another parent, so a changed parent id tells it to leave.
        if (::getppid() != parent) ::_exit(127);
        // Only stdin and stdout go to /dev/null; stderr stays connected, so the server's errors
        // still show in the test's output.
        const int null_fd = ::open("/dev/null", O_RDWR);
        if (null_fd >= 0) {
            ::dup2(null_fd, STDIN_FILENO);
            ::dup2(null_fd, STDOUT_FILENO);
        }
        ::execlp("python3", "python3", script.c_str(), "--host", "127.0.0.1", "--port", port_text.c_str(), "--cert-dir",
                 cert_dir.c_str(), "--ready-file", ready.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }

    bool exited = false;
    const auto ready_or_exited = [&] {
        int status = 0;
        // WNOHANG gives 0 while the child runs and its pid once it has ended, which also reaps it.
        // A failed exec shows up here too, as an exit with 127, so the wait ends early.
        exited = ::waitpid(m_pid, &status, WNOHANG) == m_pid;
        return exited || std::filesystem::exists(ready_file);
    };
    const bool came = static_cast<bool>(wait_until(ready_or_exited, "the dev panel's start"));
    if (exited) {
        // The child is already reaped and its pid may be reused, so stop() must not signal it.
        m_pid = -1;
        throw std::runtime_error("dev panel: the server exited before it was ready");
    }
    if (!came) {
        // A constructor that throws gets no destructor call, so the child has to be stopped here.
        stop();
        throw std::runtime_error("dev panel: the server did not become ready");
    }
    auto info = core::parse_json(read_text(ready_file));
    if (!info) {
        stop();
        throw std::runtime_error("dev panel: unreadable ready file");
    }
    m_origin = info.value().at("origin").get<std::string>();
    m_port = info.value().at("port").get<int>();
    m_control_port = info.value().at("controlPort").get<int>();
    m_ca_file = info.value().at("caFile").get<std::string>();
    m_ca_pem = read_text(m_ca_file);
}

DevPanel::~DevPanel() { stop(); }

void DevPanel::stop() {
    // Makes a second call harmless, such as the destructor's after an explicit stop(). It also
    // keeps 0 and -1 from kill, which would signal the whole process group or every process it may
    // reach.
    if (m_pid <= 0) return;
    ::kill(m_pid, SIGTERM);
    // A grace for a clean exit; a panel that takes longer is killed, which
    // no test notices.
    int status = 0;
    // Any result but 0 ends the wait: the pid when the child has been reaped, or -1 when there is
    // no child left to wait for.
    if (!wait_until([&] { return ::waitpid(m_pid, &status, WNOHANG) != 0; }, "the dev panel's exit",
                    std::chrono::seconds(10))) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, &status, 0);
    }
    m_pid = -1;
}

#endif

// A null body is sent as an empty one with Content-Length 0. Any status outside 200 to 299 throws
// with the panel's answer in the message, and a good answer must be JSON even where the caller
// drops it, as clear_requests does.
core::Json DevPanel::control(std::string_view method, std::string_view path, const core::Json* body) {
    std::string text;
    if (body != nullptr) text = body->dump();
    const auto answer = plain_http(m_control_port, method, path, text);
    if (answer.status < 200 || answer.status > 299) {
        throw std::runtime_error("dev panel control " + std::string(method) + " " + std::string(path) + " answered " +
                                 std::to_string(answer.status) + ": " + answer.body);
    }
    auto value = core::parse_json(answer.body);
    if (!value) throw std::runtime_error("dev panel control: not JSON: " + answer.body);
    return std::move(value.value());
}

std::string DevPanel::mint_token(std::optional<std::uint64_t> member_id) {
    // Starts as an object so that a call without a member id sends {} and not null.
    core::Json body = core::Json::object();
    if (member_id) body["memberId"] = *member_id;
    return control("POST", "/tokens", &body).at("accessToken").get<std::string>();
}

std::vector<LoggedRequest> DevPanel::requests(std::int64_t since, Bodies bodies) {
    const auto answer =
        control("GET", "/requests?since=" + std::to_string(since) + (bodies == Bodies::Without ? "&bodies=0" : ""));
    std::vector<LoggedRequest> result;
    for (const auto& entry : answer.at("requests")) {
        LoggedRequest request;
        request.seq = entry.at("seq").get<std::int64_t>();
        request.time = entry.at("time").get<double>();
        request.method = entry.at("method").get<std::string>();
        request.path = entry.at("path").get<std::string>();
        // apiPath, query, status and fault may be null in the log; the type checks then leave the
        // field at its default, where get would throw.
        if (entry.at("apiPath").is_string()) request.api_path = entry.at("apiPath").get<std::string>();
        if (entry.at("query").is_string()) request.query = entry.at("query").get<std::string>();
        for (const auto& pair : entry.at("headers")) {
            request.headers.emplace_back(pair.at(0).get<std::string>(), pair.at(1).get<std::string>());
        }
        const auto bytes = core::base64_decode(entry.at("body").get<std::string>());
        if (bytes) request.body.assign(bytes->begin(), bytes->end());
        // Length and hash are the panel's own figures, not computed from request.body, so they can
        // be checked even when the body was left out or cut.
        request.body_length = entry.at("bodyLength").get<std::uint64_t>();
        request.body_sha256 = entry.at("bodySha256").get<std::string>();
        request.body_truncated = entry.at("bodyTruncated").get<bool>();
        if (entry.at("status").is_number()) request.status = entry.at("status").get<int>();
        if (entry.at("fault").is_number()) request.fault = entry.at("fault").get<int>();
        result.push_back(std::move(request));
    }
    return result;
}

// Filters the log here, keeping its order; requests without an API path never match.
std::vector<LoggedRequest> DevPanel::requests_to(std::string_view api_path) {
    std::vector<LoggedRequest> result;
    for (auto& request : requests()) {
        if (request.api_path && *request.api_path == api_path) result.push_back(std::move(request));
    }
    return result;
}

void DevPanel::clear_requests() { control("DELETE", "/requests"); }

int DevPanel::add_fault(const core::Json& fault) {
    // The panel answers with a list of ids. One fault is posted, so the first id is returned, and
    // an empty list throws.
    return control("POST", "/faults", &fault).at("ids").at(0).get<int>();
}

void DevPanel::clear_faults() { control("DELETE", "/faults"); }

void DevPanel::reset() { control("POST", "/reset"); }

}  // namespace testing_support
