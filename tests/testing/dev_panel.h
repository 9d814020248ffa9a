#pragma once
// The development panel (tools/dev-panel) as a real process for a test: a
// free loopback port, a fresh certificate folder with a CA made for this
// run, the request log and fault scripting of its control interface. The
// process is killed when the object goes (and when the test process dies:
// create it on a thread that lives as long as it, such as the main thread).
//
//     testing_support::DevPanel panel;
//     api::PanelEndpoint endpoint{panel.origin(), panel.ca_pem()};
//     const std::string token = panel.mint_token();
//     panel.add_fault({{"path", "/me"}, {"status", 503}, {"retryAfter", "2"}});
//     ... call the client ...
//     auto log = panel.requests();

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json.h"
#include "testing/temp_dir.h"

namespace testing_support {

struct LoggedRequest {
    std::int64_t seq = 0;
    double time = 0;  // seconds since the epoch
    std::string method;
    std::string path;                     // full path, no query
    std::optional<std::string> api_path;  // after /api/companion/v1
    std::optional<std::string> query;
    std::vector<std::pair<std::string, std::string>> headers;  // in the order received
    std::string body;                                          // empty when truncated
    std::uint64_t body_length = 0;
    std::string body_sha256;
    bool body_truncated = false;
    std::optional<int> status;  // none when the connection was dropped
    std::optional<int> fault;

    // The first value of a header, name in any case.
    std::optional<std::string> header(std::string_view name) const;
    std::size_t header_count(std::string_view name) const;
};

// Whether this Windows test runs under Wine (false on Linux): a few checks
// differ there, each a gap named in docs/wine-gaps.md.
bool running_under_wine();

class DevPanel {
  public:
    // Starts the server and waits until it listens. Throws
    // std::runtime_error when it does not come up.
    DevPanel();
    // On `port` (0: a free one) with a fixed certificate folder (made there
    // when missing): for the program built to trust this panel's CA.
    DevPanel(int port, std::optional<std::filesystem::path> cert_dir);
    ~DevPanel();
    DevPanel(const DevPanel&) = delete;
    DevPanel& operator=(const DevPanel&) = delete;

    const std::string& origin() const { return m_origin; }  // "https://127.0.0.1:PORT"
    int port() const { return m_port; }
    const std::string& ca_pem() const { return m_ca_pem; }
    const std::filesystem::path& ca_file() const { return m_ca_file; }
    const std::filesystem::path& cert_dir() const { return m_cert_dir; }

    // A bearer token the panel accepts (the demo member by default).
    std::string mint_token(std::optional<std::uint64_t> member_id = std::nullopt);

    // The requests received (control requests excluded), oldest first, with
    // `seq` above `since`. Without bodies, `body` stays empty (large uploads).
    enum class Bodies { With, Without };
    std::vector<LoggedRequest> requests(std::int64_t since = 0, Bodies bodies = Bodies::With);
    // Requests whose API path (after /api/companion/v1) equals `api_path`.
    std::vector<LoggedRequest> requests_to(std::string_view api_path);
    void clear_requests();

    // A fault as tools/dev-panel/README.md describes it; returns its id.
    int add_fault(const core::Json& fault);
    void clear_faults();
    // Log, faults, tokens and every plugin's state.
    void reset();

    // Any control endpoint (plugins add their own): `path` is relative to
    // "/_control". Throws when the answer is not 2xx JSON.
    core::Json control(std::string_view method, std::string_view path, const core::Json* body = nullptr);

  private:
    void stop();

    TempDir m_dir;
    std::filesystem::path m_cert_dir;
    std::filesystem::path m_ca_file;
    std::string m_origin;
    std::string m_ca_pem;
    int m_port = 0;
    int m_control_port = 0;
    int m_pid = -1;
};

}  // namespace testing_support
