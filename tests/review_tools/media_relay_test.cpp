// The loopback relay spoken to with raw sockets, over a recording held in
// memory: the range rules, the request rules, the connection limit, the
// owner check of a peer, a recording that changes while it is read, and a
// relay dropped while a read of it is held.

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#if !defined(_WIN32)
#include <arpa/inet.h>
#include <grp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "platform/loopback_socket.h"
#include "platform/thread.h"
#include "review_tools/media_relay.h"
#include "testing/wait.h"

namespace {

using review_tools::MediaRelay;
using review_tools::ReviewMedia;

std::string pattern(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + i % 26);
    return bytes;
}

// A recording in memory; `total_after` reports another total from that
// first byte on (the recording changed).
struct MemoryMedia {
    explicit MemoryMedia(std::string content) : bytes(std::move(content)) {}
    std::string bytes;
    std::optional<std::uint64_t> total_after;
    std::optional<api::ApiError> refuse;
    review_tools::SessionFlag alive = review_tools::new_session_flag();
    std::atomic<std::uint64_t> read{0};  // bytes handed to the relay

    std::shared_ptr<ReviewMedia> media() {
        return std::make_shared<ReviewMedia>(
            [this](std::uint64_t first, std::uint64_t last) -> api::ApiResult<api::MediaRange> {
                if (refuse) return *refuse;
                const std::uint64_t total = bytes.size();
                const std::uint64_t end = std::min(last, total - 1);
                api::MediaRange range{bytes.substr(first, end - first + 1), total};
                read += range.bytes.size();
                if (total_after && first >= *total_after) range.total = total + 1;
                return range;
            },
            bytes.size(), alive);
    }
};

// The relay as the program starts it, but for the owner check on Windows:
// under Wine the TCP owner table is read through Wine's server, which on a
// loaded machine takes seconds per connection, longer than a request head's
// whole bound. There the tests of the other rules take our own user's word
// for each peer; the owner check itself is tested below on the real table.
core::Result<MediaRelay> start_relay(std::shared_ptr<ReviewMedia> media) {
#if defined(_WIN32)
    return review_tools::start_media_relay(
        std::move(media), [](const platform::AcceptedConnection&, std::uint16_t) -> std::optional<platform::UserId> {
            return platform::current_user_id();
        });
#else
    return review_tools::start_media_relay(std::move(media));
#endif
}

// Our own user's word for every peer: for the stress, whose thousands of
// connections would otherwise be looked up in tables that their own closed
// sockets keep growing.
std::optional<platform::UserId> our_user(const platform::AcceptedConnection&, std::uint16_t) {
    return platform::current_user_id();
}

// Everything the relay answers to `request` until it closes.
std::string answer_to(const MediaRelay& relay, const std::string& request) {
    auto connection = platform::connect_loopback(relay.port());
    EXPECT_TRUE(connection.ok());
    if (!connection.ok()) return {};
    // Generous: under Wine on a busy machine a relay may take long to accept.
    constexpr auto limit = std::chrono::seconds(180);
    EXPECT_TRUE(connection->set_timeouts(limit).ok());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(connection->send_all(request).ok());
    std::string answer;
    std::array<char, 65536> buffer{};
    for (;;) {
        auto got = connection->receive(buffer);
        if (!got.ok()) {
            // A connection the relay drops unread may end in a reset, which
            // the tests take as a close; a wait to the limit is a fault, told
            // with what the relay did with the connections it took.
            if (std::chrono::steady_clock::now() - start >= limit - std::chrono::seconds(5)) {
                ADD_FAILURE() << "the relay neither answered nor closed within " << limit.count() << " s ("
                              << answer.size()
                              << " bytes came; the relay's connections: " << review_tools::describe(relay.activity())
                              << "): " << got.error().message;
            }
            break;
        }
        if (*got == 0) break;
        answer.append(buffer.data(), *got);
    }
    return answer;
}

std::string get(const MediaRelay& relay, const std::string& headers, const std::string& method = "GET") {
    return answer_to(relay, method + " " + std::string(relay.path()) + " HTTP/1.1\r\nHost: 127.0.0.1:" +
                                std::to_string(relay.port()) + "\r\n" + headers + "\r\n");
}

std::string head_of(const std::string& answer) { return answer.substr(0, answer.find("\r\n\r\n") + 4); }
std::string body_of(const std::string& answer) { return answer.substr(answer.find("\r\n\r\n") + 4); }

// Waits until the relay's threads are gone.
testing::AssertionResult relay_threads_end() {
    return testing_support::wait_until([] { return review_tools::relay_threads_running() == 0; },
                                       "the relay's threads to end");
}

TEST(MediaRelay, RangeHeaderTable) {
    using Range = std::optional<std::pair<std::uint64_t, std::uint64_t>>;
    const struct {
        std::optional<std::string> value;
        std::uint64_t total;
        Range expected;
    } cases[] = {
        {std::nullopt, 1000, std::pair{0ull, 999ull}},
        {"bytes=0-", 1000, std::pair{0ull, 999ull}},
        {"bytes=-100", 1000, std::pair{900ull, 999ull}},
        {"bytes=-5000", 1000, std::pair{0ull, 999ull}},
        {"bytes=10-20", 1000, std::pair{10ull, 20ull}},
        {"bytes=990-5000", 1000, std::pair{990ull, 999ull}},
        {"bytes=999-999", 1000, std::pair{999ull, 999ull}},
        {"bytes=500-100", 1000, std::nullopt},
        {"bytes=1000-", 1000, std::nullopt},
        {"bytes=0-1,5-6", 1000, std::nullopt},
        {"items=0-1", 1000, std::nullopt},
        {"Bytes=0-1", 1000, std::nullopt},
        {"bytes=-0", 1000, std::nullopt},
        {"bytes=-", 1000, std::nullopt},
        {"bytes= 0-1", 1000, std::nullopt},
        {"bytes=+0-1", 1000, std::nullopt},
        {"bytes=0-18446744073709551616", 1000, std::nullopt},
        {"bytes=0-18446744073709551615", 1000, std::pair{0ull, 999ull}},
        {std::nullopt, 0, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto value = c.value ? std::optional<std::string_view>(*c.value) : std::nullopt;
        EXPECT_EQ(review_tools::parse_range_header(value, c.total), c.expected) << c.value.value_or("(none)");
    }
}

TEST(MediaRelay, AnswersRangesAsTheTableSays) {
    MemoryMedia memory(pattern(1000));
    auto relay = start_relay(memory.media());
    ASSERT_TRUE(relay.ok()) << relay.error().message;
    EXPECT_EQ(relay->url(), "http://127.0.0.1:" + std::to_string(relay->port()) + std::string(relay->path()));
    EXPECT_EQ(relay->path().size(), std::string_view("/review/").size() + 32 + 1 + 32);

    const auto partial = [](std::uint64_t first, std::uint64_t last) {
        return "HTTP/1.1 206 Partial Content\r\nContent-Type: video/mp4\r\nCache-Control: no-store\r\n"
               "Accept-Ranges: bytes\r\nContent-Length: " +
               std::to_string(last - first + 1) + "\r\nConnection: close\r\nContent-Range: bytes " +
               std::to_string(first) + "-" + std::to_string(last) + "/1000\r\n\r\n";
    };
    const std::string refused =
        "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */1000\r\nContent-Length: 0\r\nConnection: "
        "close\r\n\r\n";
    const struct {
        std::string range;
        std::string head;
        std::string body;
    } cases[] = {
        {"bytes=0-", partial(0, 999), memory.bytes},
        {"bytes=-100", partial(900, 999), memory.bytes.substr(900)},
        {"bytes=-5000", partial(0, 999), memory.bytes},
        {"bytes=500-100", refused, ""},
        {"bytes=1000-", refused, ""},
        {"bytes=0-1,5-6", refused, ""},
        {"items=0-1", refused, ""},
    };
    for (const auto& c : cases) {
        const std::string answer = get(*relay, "Range: " + c.range + "\r\n");
        EXPECT_EQ(head_of(answer), c.head) << c.range;
        EXPECT_EQ(body_of(answer), c.body) << c.range;
    }

    // Without a Range the whole recording with 200; HEAD the same head only.
    const std::string whole =
        "HTTP/1.1 200 OK\r\nContent-Type: video/mp4\r\nCache-Control: no-store\r\nAccept-Ranges: bytes\r\n"
        "Content-Length: 1000\r\nConnection: close\r\n\r\n";
    EXPECT_EQ(get(*relay, ""), whole + memory.bytes);
    EXPECT_EQ(get(*relay, "", "HEAD"), whole);
    EXPECT_EQ(get(*relay, "Range: bytes=0-\r\n", "HEAD"), partial(0, 999));
    // Header names in any case, values trimmed; other headers ignored.
    EXPECT_EQ(head_of(get(*relay, "rAnGe:   bytes=-100 \t\r\nUser-Agent: x\r\n")), partial(900, 999));
}

// An open-ended range (what FFmpeg asks when it cannot be given a request
// size) is answered a piece at a time: small at a new position, twice the
// piece before where a request picks up at its end, a chunk at most. What is
// never asked for is never read.
TEST(MediaRelay, AnswersOpenEndedRangesAPieceAtATime) {
    MemoryMedia memory(pattern(1'200'000));
    auto relay = start_relay(memory.media());
    ASSERT_TRUE(relay.ok()) << relay.error().message;
    const struct {
        std::string range;
        std::uint64_t first;
        std::uint64_t last;
    } cases[] = {
        {"bytes=0-", 0, 65'535},
        {"bytes=65536-", 65'536, 196'607},
        {"bytes=196608-", 196'608, 458'751},
        {"bytes=458752-", 458'752, 720'895},  // no more than a chunk
        {"bytes=900000-", 900'000, 965'535},  // a seek starts small again
        {"bytes=965536-", 965'536, 1'096'607},
        {"bytes=1096608-", 1'096'608, 1'199'999},  // the rest is less than the piece
        {"bytes=100-199", 100, 199},               // an end given is answered whole
        {"bytes=0-599999", 0, 599'999},
    };
    for (const auto& c : cases) {
        const std::uint64_t before = memory.read.load();
        const std::string answer = get(*relay, "Range: " + c.range + "\r\n");
        const std::string span = std::to_string(c.first) + "-" + std::to_string(c.last);
        EXPECT_NE(head_of(answer).find("\r\nContent-Length: " + std::to_string(c.last - c.first + 1) + "\r\n"),
                  std::string::npos)
            << c.range;
        EXPECT_NE(head_of(answer).find("\r\nContent-Range: bytes " + span + "/1200000\r\n"), std::string::npos)
            << c.range;
        EXPECT_EQ(body_of(answer), memory.bytes.substr(c.first, c.last - c.first + 1)) << c.range;
        EXPECT_EQ(memory.read.load() - before, c.last - c.first + 1) << c.range;
    }
}

// The owner may bound the pieces (the preview does, to half a second of a
// light recording): a limit below a first piece gives first pieces, one
// above a chunk gives chunks, and a new limit holds from the next request.
TEST(MediaRelay, KeepsOpenEndedPiecesWithinTheOwnersLimit) {
    MemoryMedia memory(pattern(1'200'000));
    auto relay = start_relay(memory.media());
    ASSERT_TRUE(relay.ok()) << relay.error().message;
    const struct {
        std::optional<std::uint64_t> limit;
        std::string range;
        std::uint64_t first;
        std::uint64_t last;
    } cases[] = {
        {100'000, "bytes=0-", 0, 65'535},
        {std::nullopt, "bytes=65536-", 65'536, 165'535},
        {std::nullopt, "bytes=165536-", 165'536, 265'535},
        {std::nullopt, "bytes=100-399999", 100, 399'999},  // an end given is answered whole
        {1, "bytes=265536-", 265'536, 331'071},
        {1'000'000'000, "bytes=331072-", 331'072, 462'143},
        {std::nullopt, "bytes=462144-", 462'144, 724'287},
    };
    for (const auto& c : cases) {
        if (c.limit) relay->limit_pieces(*c.limit);
        const std::uint64_t before = memory.read.load();
        const std::string answer = get(*relay, "Range: " + c.range + "\r\n");
        const std::string span = std::to_string(c.first) + "-" + std::to_string(c.last);
        EXPECT_NE(head_of(answer).find("\r\nContent-Range: bytes " + span + "/1200000\r\n"), std::string::npos)
            << c.range;
        EXPECT_EQ(body_of(answer), memory.bytes.substr(c.first, c.last - c.first + 1)) << c.range;
        EXPECT_EQ(memory.read.load() - before, c.last - c.first + 1) << c.range;
    }
}

TEST(MediaRelay, RefusesForeignRequests) {
    MemoryMedia memory(pattern(1000));
    auto relay = start_relay(memory.media());
    ASSERT_TRUE(relay.ok());
    const std::string not_found = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    const std::string path(relay->path());
    const std::string host = "Host: 127.0.0.1:" + std::to_string(relay->port()) + "\r\n";
    const struct {
        const char* what;
        std::string request;
        std::string answer;
    } cases[] = {
        {"query string", "GET " + path + "?a=1 HTTP/1.1\r\n" + host + "\r\n", not_found},
        {"lower-case method", "get " + path + " HTTP/1.1\r\n" + host + "\r\n", not_found},
        {"POST", "POST " + path + " HTTP/1.1\r\n" + host + "\r\n", not_found},
        {"other path", "GET /review/x/y HTTP/1.1\r\n" + host + "\r\n", not_found},
        {"HTTP/2", "GET " + path + " HTTP/2\r\n" + host + "\r\n", not_found},
        {"four tokens", "GET " + path + " HTTP/1.1 x\r\n" + host + "\r\n", not_found},
        {"empty request line", "\r\n", not_found},
        {"HTTP/1.0", "GET " + path + " HTTP/1.0\r\n" + host + "Range: bytes=0-0\r\n\r\n", ""},
        {"localhost", "GET " + path + " HTTP/1.1\r\nHost: localhost:" + std::to_string(relay->port()) + "\r\n\r\n", ""},
        {"no port", "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", ""},
        {"zero-padded", "GET " + path + " HTTP/1.1\r\nHost: 127.000.0.1:" + std::to_string(relay->port()) + "\r\n\r\n",
         ""},
        {"no Host", "GET " + path + " HTTP/1.1\r\n\r\n", ""},
        {"two Hosts", "GET " + path + " HTTP/1.1\r\n" + host + host + "\r\n", ""},
        {"two Ranges", "GET " + path + " HTTP/1.1\r\n" + host + "Range: bytes=0-\r\nRange: bytes=0-\r\n\r\n", ""},
        {"line without colon", "GET " + path + " HTTP/1.1\r\n" + host + "junk\r\n\r\n", ""},
        {"bare LF ending", "GET " + path + " HTTP/1.1\r\n" + host + "\n", ""},
        {"over-long header line",
         "GET " + path + " HTTP/1.1\r\n" + host + "X-Long: " + std::string(9000, 'a') + "\r\n\r\n", ""},
        {"over-long request line", "GET " + path + std::string(9000, 'a') + " HTTP/1.1\r\n" + host + "\r\n", ""},
    };
    for (const auto& c : cases) {
        const std::string answer = answer_to(*relay, c.request);
        if (c.answer.empty() && std::string_view(c.what) == "HTTP/1.0") {
            EXPECT_EQ(body_of(answer), "a") << c.what;  // the older version is served too
            continue;
        }
        EXPECT_EQ(answer, c.answer) << c.what;
    }

    // 64 header lines are read; a 65th closes the connection unanswered.
    std::string many;
    for (int i = 0; i < 63; ++i) many += "X-" + std::to_string(i) + ": y\r\n";
    EXPECT_FALSE(get(*relay, many).empty());
    EXPECT_TRUE(get(*relay, many + "X-last: y\r\n").empty());
}

TEST(MediaRelay, ServesFourConnectionsAndClosesTheFifth) {
    std::mutex mutex;
    std::condition_variable changed;
    int reading = 0;
    bool release = false;
    const std::string content = pattern(1000);
    auto media = std::make_shared<ReviewMedia>(
        [&](std::uint64_t first, std::uint64_t last) -> api::ApiResult<api::MediaRange> {
            std::unique_lock lock(mutex);
            ++reading;
            changed.notify_all();
            changed.wait(lock, [&] { return release; });
            return api::MediaRange{content.substr(first, last - first + 1), 1000};
        },
        1000, review_tools::new_session_flag());
    auto relay = start_relay(media);
    ASSERT_TRUE(relay.ok());

    std::vector<std::thread> four;
    std::vector<std::string> answers(4);
    // However the test ends, even at a failed assertion, the readers are let
    // go and joined before anything they use goes.
    const auto let_go = [&] {
        {
            std::lock_guard lock(mutex);
            release = true;
        }
        changed.notify_all();
        for (auto& t : four) {
            if (t.joinable()) t.join();
        }
    };
    struct AtExit {
        const std::function<void()> run;
        ~AtExit() { run(); }
    } const joined{let_go};
    for (int i = 0; i < 4; ++i) four.emplace_back([&, i] { answers[i] = get(*relay, ""); });
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, testing_support::kWaitLimit, [&] { return reading == 4; }))
            << "the four requests never all reached the media";
    }
    // A fifth request as good as the four is closed without an answer and
    // reads nothing.
    EXPECT_EQ(get(*relay, ""), "");
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(reading, 4);
    }
    const review_tools::RelayActivity held = relay->activity();
    EXPECT_EQ(review_tools::describe(held), "accepted 5, refused 1, started 4, answered 0, closed 0");
    let_go();
    for (const auto& answer : answers) EXPECT_EQ(body_of(answer), content);
    EXPECT_TRUE(testing_support::wait_until([&] { return relay->activity().closed == 4; }, "the four closed"))
        << review_tools::describe(relay->activity());
}

// Thousands of requests that end at once (a refused range), two at a time on
// relay after relay: each is answered exactly once, each relay accepted,
// started, answered and closed every connection it took, and dropping a
// relay joins its threads. (A relay that detached a thread per connection
// lost a request now and then under Wine: never answered, never closed.)
TEST(MediaRelay, ThousandsOfShortRequestsAreEachAnsweredOnce) {
    MemoryMedia memory(pattern(1000));
    const std::string refused =
        "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */1000\r\nContent-Length: 0\r\nConnection: "
        "close\r\n\r\n";
    constexpr int kRelays = 250;
    constexpr int kClients = 2;  // with the closes still being counted, never more than four live
    constexpr int kRequestsEach = 6;
    constexpr std::uint64_t kPerRelay = kClients * kRequestsEach;
    int wrong = 0;
    std::string first_wrong;
    for (int r = 0; r < kRelays; ++r) {
        auto relay = review_tools::start_media_relay(memory.media(), our_user);
        ASSERT_TRUE(relay.ok()) << relay.error().message;
        std::array<std::vector<std::string>, kClients> answers;
        std::vector<std::thread> clients;
        for (int c = 0; c < kClients; ++c) {
            clients.emplace_back([&, c] {
                for (int i = 0; i < kRequestsEach; ++i) answers[c].push_back(get(*relay, "Range: bytes=1000-\r\n"));
            });
        }
        for (auto& client : clients) client.join();
        for (const auto& client : answers) {
            for (const auto& answer : client) {
                if (answer == refused) continue;
                if (++wrong == 1) first_wrong = "relay " + std::to_string(r) + " answered \"" + answer + "\"";
            }
        }
        // The client sees the close before the worker counts it.
        EXPECT_TRUE(testing_support::wait_until([&] { return relay->activity().closed >= kPerRelay; },
                                                "every connection of relay " + std::to_string(r) + " closed"))
            << review_tools::describe(relay->activity());
        const review_tools::RelayActivity activity = relay->activity();
        EXPECT_EQ(activity.accepted, kPerRelay) << review_tools::describe(activity);
        EXPECT_EQ(activity.refused, 0u) << review_tools::describe(activity);
        EXPECT_EQ(activity.started, kPerRelay) << review_tools::describe(activity);
        EXPECT_EQ(activity.answered, kPerRelay) << review_tools::describe(activity);
    }
    EXPECT_EQ(wrong, 0) << first_wrong;
    EXPECT_EQ(review_tools::relay_threads_running(), 0) << "a dropped relay joins its threads";
}

TEST(MediaRelay, AChangedRecordingOrAPanelRefusalStopsTheRelay) {
    {
        MemoryMedia changing(pattern(600'000));
        changing.total_after = 262'144;  // the second chunk reports another total
        auto relay = start_relay(changing.media());
        ASSERT_TRUE(relay.ok());
        const std::string answer = get(*relay, "");
        EXPECT_EQ(body_of(answer), changing.bytes.substr(0, 262'144));
        EXPECT_FALSE(relay->running()->load());
        auto error = relay->take_error();
        ASSERT_TRUE(error);
        EXPECT_EQ(std::get<std::string>(*error), "The scoped recording changed during playback. Refresh the report.");
        EXPECT_FALSE(relay->take_error());  // taken once

        MemoryMedia refusing(pattern(1000));
        api::ApiError forbidden = api::api_error_from_message("No access.");
        forbidden.status = 403;
        refusing.refuse = forbidden;
        auto refused = start_relay(refusing.media());
        ASSERT_TRUE(refused.ok());
        EXPECT_EQ(body_of(get(*refused, "")), "");
        auto stored = refused->take_error();
        ASSERT_TRUE(stored);
        EXPECT_EQ(std::get<api::ApiError>(*stored).status, 403u);

        // A cleared session flag stops serving too.
        MemoryMedia closing(pattern(1000));
        auto relay3 = start_relay(closing.media());
        ASSERT_TRUE(relay3.ok());
        closing.alive->store(false);
        if (auto late = platform::connect_loopback(relay3->port()); late.ok()) {
            ASSERT_TRUE(late->set_timeouts(std::chrono::seconds(30)).ok());
            (void)late->send_all("GET " + std::string(relay3->path()) +
                                 " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(relay3->port()) + "\r\n\r\n");
            std::array<char, 16> buffer{};
            auto got = late->receive(buffer);
            EXPECT_TRUE(!got.ok() || *got == 0);
        }
    }
    // Dropping the relays ends every thread.
    EXPECT_TRUE(relay_threads_end());
}

// A read of the panel that never answers, as a panel holding a request: it
// ends only when the connection serving it is told to end, the way the
// panel client's transfer does. Dropping the relay then ends at once.
TEST(MediaRelay, DroppingItEndsAReadItHolds) {
    std::mutex mutex;
    std::condition_variable_any changed;
    bool reading = false;
    auto held = std::make_shared<ReviewMedia>(
        [&](std::uint64_t, std::uint64_t) -> api::ApiResult<api::MediaRange> {
            std::unique_lock lock(mutex);
            reading = true;
            changed.notify_all();
            changed.wait(lock, platform::job_stop_token(), [] { return false; });
            return api::api_error_from_message("stopped");
        },
        1000, review_tools::new_session_flag());
    auto relay = start_relay(held);
    ASSERT_TRUE(relay.ok());
    std::optional<MediaRelay> serving(std::move(relay).value());
    std::string answer;
    std::thread client([&] { answer = get(*serving, ""); });
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, testing_support::kWaitLimit, [&] { return reading; }))
            << "the relay's read never began";
    }
    testing_support::ends_within([&] { serving.reset(); }, "the relay dropped while its read is held");
    client.join();
    EXPECT_EQ(body_of(answer), "") << "nothing was read, so nothing came";
    EXPECT_TRUE(relay_threads_end());
}

#if !defined(_WIN32)
// Rows as /proc/net/tcp and tcp6 print them: the peer 127.0.0.1:40000
// (9C40) connected to 127.0.0.1:5000 (1388).
TEST(LoopbackPeerOwner, FoundInTheKernelTables) {
    const std::string header =
        "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n";
    const std::string peer_row =
        "   1: 0100007F:9C40 0100007F:1388 01 00000000:00000000 00:00000000 00000000  1234        0 111 1\n";
    const std::string server_row =
        "   2: 0100007F:1388 0100007F:9C40 01 00000000:00000000 00:00000000 00000000     0        0 112 1\n";
    const std::string other_address =
        "   3: 0200007F:9C40 0100007F:1388 01 00000000:00000000 00:00000000 00000000    77        0 113 1\n";
    const std::string mapped_row =
        "   0: 0000000000000000FFFF00000100007F:9C40 0000000000000000FFFF00000100007F:1388 01 "
        "00000000:00000000 00:00000000 00000000  4321        0 114 1\n";
    const std::uint32_t loopback = 0x7F000001;
    EXPECT_EQ(platform::socket_owner_in_table(header + server_row + peer_row, loopback, 40000, 5000), 1234u);
    // Another address on the same port is another socket.
    EXPECT_EQ(platform::socket_owner_in_table(header + other_address, loopback, 40000, 5000), std::nullopt);
    EXPECT_EQ(platform::socket_owner_in_table(header + other_address, 0x7F000002, 40000, 5000), 77u);
    // The server's own row never stands for the peer.
    EXPECT_EQ(platform::socket_owner_in_table(header + server_row, loopback, 40000, 5000), std::nullopt);
    EXPECT_EQ(platform::socket_owner_in_table(header + mapped_row, loopback, 40000, 5000), 4321u);
    EXPECT_EQ(platform::socket_owner_in_table(header + peer_row + mapped_row, loopback, 40000, 5000), std::nullopt);
    EXPECT_EQ(platform::socket_owner_in_table("", loopback, 40000, 5000), std::nullopt);
}
#endif

// A real connection of our own is ours: found through the kernel's tables
// on Linux, through the TCP owner table and the peer process's token on
// Windows.
TEST(LoopbackPeerOwner, OurOwnConnectionIsOurs) {
    auto listener = platform::LoopbackListener::bind_ephemeral();
    ASSERT_TRUE(listener.ok());
    auto client = platform::connect_loopback(listener->port());
    ASSERT_TRUE(client.ok());
    // A peer that has written, as every client of the relay does at once:
    // Wine names a socket's process only from then on.
    ASSERT_TRUE(client->send_all("G").ok());
    std::optional<platform::AcceptedConnection> accepted;
    bool failed = false;
    ASSERT_TRUE(testing_support::wait_until(
        [&] {
            auto got = listener->try_accept();
            failed = !got.ok();
            if (!failed && *got) accepted = std::move(**got);
            return failed || accepted.has_value();
        },
        "the connection's accept"));
    ASSERT_FALSE(failed);
    ASSERT_TRUE(accepted);
    EXPECT_TRUE(accepted->peer_is_loopback);
    EXPECT_EQ(platform::loopback_peer_owner(*accepted, listener->port()), platform::current_user_id());
#if defined(_WIN32)
    EXPECT_EQ(platform::current_user_id().rfind("S-1-", 0), 0u) << platform::current_user_id();
#endif
}

// The owner check without root: a stand-in for the kernel's tables that
// reports another user for every peer. Our own request, otherwise good, is
// then closed without an answer and reads nothing.
std::optional<platform::UserId> another_user(const platform::AcceptedConnection&, std::uint16_t) {
#if defined(_WIN32)
    return platform::current_user_id() + "-1";
#else
    return platform::current_user_id() + 1;
#endif
}
std::optional<platform::UserId> no_owner_found(const platform::AcceptedConnection&, std::uint16_t) {
    return std::nullopt;
}

TEST(MediaRelay, ServesOnlyPeersOfItsOwnUser) {
    MemoryMedia memory(pattern(1000));
    int reads = 0;
    auto counting = std::make_shared<ReviewMedia>(
        [&](std::uint64_t first, std::uint64_t last) -> api::ApiResult<api::MediaRange> {
            ++reads;
            return api::MediaRange{memory.bytes.substr(first, last - first + 1), 1000};
        },
        1000, memory.alive);
    for (auto lookup : {another_user, no_owner_found}) {
        auto relay = review_tools::start_media_relay(counting, lookup);
        ASSERT_TRUE(relay.ok());
        EXPECT_EQ(get(*relay, ""), "");
    }
    EXPECT_EQ(reads, 0);
    auto ours = review_tools::start_media_relay(counting);
    ASSERT_TRUE(ours.ok());
    EXPECT_EQ(body_of(get(*ours, "")), memory.bytes);
}

// Four connections of our own user that send their heads a byte at a time
// lose their places once the whole head has taken longer than its bound:
// a good request is then served.
TEST(MediaRelay, AHeadDrippedByteByByteLosesItsPlace) {
    MemoryMedia memory(pattern(1000));
    auto relay = start_relay(memory.media());
    ASSERT_TRUE(relay.ok());
    const std::string request = "GET " + std::string(relay->path()) +
                                " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(relay->port()) + "\r\n\r\n";
    std::atomic<bool> stop{false};
    // Until the places are seen held, a dripper that lost its place takes
    // another: on a busy machine the first probe may come only after the
    // first heads ran out of time.
    std::atomic<bool> rejoin{true};
    std::vector<std::thread> drippers;
    for (int i = 0; i < 4; ++i) {
        drippers.emplace_back([&] {
            while (!stop.load()) {
                auto connection = platform::connect_loopback(relay->port());
                if (!connection.ok()) return;
                // Each byte well inside the per-read bound, the head never done.
                for (std::size_t k = 0; !stop.load(); k = (k + 1) % 30) {
                    if (!connection->send_all(std::string_view(request).substr(k, 1)).ok()) break;
                    std::this_thread::sleep_for(std::chrono::milliseconds(250));
                }
                if (!rejoin.load()) return;
                // Paced, not spinning, while a place is taken by a probe.
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
    }
    // Once the drippers hold every place, a good request gets nothing until
    // their heads run out of time; then it is served.
    const bool held =
        testing_support::wait_until([&] { return get(*relay, "").empty(); }, "the drippers to hold every place");
    rejoin.store(false);
    const bool served = held && testing_support::wait_until(
                                    [&] {
                                        const std::string answer = get(*relay, "");
                                        return !answer.empty() && body_of(answer) == memory.bytes;
                                    },
                                    "a good request served after the drippers' heads ran out of time");
    EXPECT_TRUE(held) << "the four drippers never held every place";
    stop.store(true);
    for (auto& t : drippers) t.join();
    EXPECT_TRUE(served);
}

#if !defined(_WIN32)
// A process of another user that learnt the path is closed without an
// answer. Needs root to run the client under another uid.
TEST(MediaRelay, RefusesAnotherUsersConnection) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
    MemoryMedia memory(pattern(1000));
    auto relay = start_relay(memory.media());
    ASSERT_TRUE(relay.ok());
    const std::string request = "GET " + std::string(relay->path()) +
                                " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(relay->port()) + "\r\n\r\n";
    int result_pipe[2];
    ASSERT_EQ(::pipe(result_pipe), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // nobody: only raw system calls here, the child of a threaded test.
        if (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
            ::setresuid(65534, 65534, 65534) != 0) {
            ::_exit(2);
        }
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(relay->port());
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) ::_exit(3);
        (void)::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        char buffer[4096];
        ssize_t total = 0;
        for (;;) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            total += n;
        }
        const char verdict = total == 0 ? 'n' : 'y';
        (void)::write(result_pipe[1], &verdict, 1);
        ::_exit(0);
    }
    ::close(result_pipe[1]);
    char verdict = '?';
    EXPECT_EQ(::read(result_pipe[0], &verdict, 1), 1);
    ::close(result_pipe[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(verdict, 'n') << "another user's connection was answered";
    // The same request of ours is served.
    EXPECT_EQ(body_of(answer_to(*relay, request)), memory.bytes);
}
#endif

}  // namespace
