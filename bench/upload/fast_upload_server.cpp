// A fast stand-in for the panel's upload endpoints, for the upload
// benchmark: HTTPS on loopback with the development panel's certificate,
// one connection at a time, keep-alive, bodies hashed and thrown away.
// It answers exactly what the chunked upload reads:
//   POST .../evidence/report-uploads/resume      {"clip":null,"verifiedChunks":[]}
//   PUT  .../evidence/report-uploads/B/K/chunks/I {"index":I,"sha256":"…"}
//   POST .../evidence/report-uploads/B/K/complete {"clip":{… "size":N …}}
//   PUT  .../bench/blob                            {"size":N,"sha256":"…"}
// and does the same per-byte work (SHA-256) for a chunk as for the plain
// PUT, like the development panel.
//
//   fast_upload_server CERT_DIR PORT_FILE
// CERT_DIR holds server.pem and server.key; the chosen port is written to
// PORT_FILE once the server listens. It runs until killed.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Head of one HTTP request. `length` stays 0 when no Content-Length header came, so read_body then
// takes the body as empty.
struct Request {
    std::string method;
    std::string path;
    std::uint64_t length = 0;
};

// Collects bytes in `buffer` until the blank line that ends a head, then cuts the head out. What
// was read beyond it stays in `buffer`: the start of the body, which read_body takes first.
// Returns false when the connection ends or fails, or when the request line lacks its two spaces.
bool read_head(SSL* ssl, std::string& buffer, Request& request) {
    for (;;) {
        const auto end = buffer.find("\r\n\r\n");
        if (end != std::string::npos) {
            const std::string head = buffer.substr(0, end);
            buffer.erase(0, end + 4);
            const auto space = head.find(' ');
            const auto space2 = head.find(' ', space + 1);
            if (space == std::string::npos || space2 == std::string::npos) return false;
            request.method = head.substr(0, space);
            request.path = head.substr(space + 1, space2 - space - 1);
            request.length = 0;
            std::size_t pos = 0;
            // The search begins at the first line break, which skips the request line. Header
            // names match in either case, and strtoull passes over the blank after the colon:
            // "Content-Length: 42" gives 42. The last header has no line break after it, as the
            // cut took that away, so its number ends at the string's terminator.
            while ((pos = head.find("\r\n", pos)) != std::string::npos) {
                pos += 2;
                if (strncasecmp(head.c_str() + pos, "content-length:", 15) == 0) {
                    request.length = std::strtoull(head.c_str() + pos + 15, nullptr, 10);
                }
            }
            return true;
        }
        char chunk[16384];
        const int n = SSL_read(ssl, chunk, sizeof chunk);
        if (n <= 0) return false;
        buffer.append(chunk, static_cast<std::size_t>(n));
    }
}

std::string hex(const unsigned char* bytes, unsigned length) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < length; ++i) {
        // High four bits first, so the byte 0xAF becomes "af".
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

// Reads the body: hashed as it comes, kept only when `keep` (JSON bodies).
bool read_body(SSL* ssl, std::string& buffer, std::uint64_t length, bool keep, std::string& kept, std::string& sha256) {
    EVP_MD_CTX* md = EVP_MD_CTX_new();
    EVP_DigestInit_ex(md, EVP_sha256(), nullptr);
    std::uint64_t left = length;
    // Part of the body may have arrived with the head. Taking no more than `length` leaves a
    // following request untouched: with 130 bytes buffered and a length of 100, 30 stay for the
    // next read_head.
    const std::size_t first = static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size()));
    EVP_DigestUpdate(md, buffer.data(), first);
    if (keep) kept.append(buffer, 0, first);
    buffer.erase(0, first);
    left -= first;
    std::vector<char> chunk(1 << 16);
    while (left > 0) {
        // Asking for at most `left` bytes keeps the read from running into the next request's
        // head, which read_head could not get back from here.
        const int n = SSL_read(ssl, chunk.data(), static_cast<int>(std::min<std::uint64_t>(chunk.size(), left)));
        if (n <= 0) {
            EVP_MD_CTX_free(md);
            return false;
        }
        EVP_DigestUpdate(md, chunk.data(), static_cast<std::size_t>(n));
        if (keep) kept.append(chunk.data(), static_cast<std::size_t>(n));
        left -= static_cast<std::uint64_t>(n);
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned digest_length = 0;
    EVP_DigestFinal_ex(md, digest, &digest_length);
    EVP_MD_CTX_free(md);
    sha256 = hex(digest, digest_length);
    return true;
}

bool ends_with(const std::string& text, const std::string& tail) {
    // The size test comes first because the unsigned subtraction would wrap for a text shorter
    // than the tail.
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

std::string answer_for(const Request& request, const std::string& body, const std::string& sha256,
                       std::uint64_t& clip_size) {
    if (request.method == "POST" && ends_with(request.path, "/evidence/report-uploads/resume")) {
        const auto at = body.find("\"size\":");
        // `"size":` is 7 characters long, so the number is read right behind it. The size is kept
        // for the later complete request, whose answer repeats it.
        clip_size = at == std::string::npos ? 0 : std::strtoull(body.c_str() + at + 7, nullptr, 10);
        return R"({"clip":null,"verifiedChunks":[]})";
    }
    if (request.method == "PUT" && request.path.find("/chunks/") != std::string::npos) {
        // The index is echoed as the path spells it: ".../chunks/12" gives "index":12.
        const std::string index = request.path.substr(request.path.rfind('/') + 1);
        return "{\"index\":" + index + ",\"sha256\":\"" + sha256 + "\"}";
    }
    if (request.method == "POST" && ends_with(request.path, "/complete")) {
        return "{\"clip\":{\"id\":\"bench-clip\",\"name\":\"gmod-recording.mp4\",\"size\":" +
               std::to_string(clip_size) + ",\"createdAt\":\"2024-01-01T00:00:00Z\",\"attached\":false}}";
    }
    if (request.method == "PUT" && ends_with(request.path, "/bench/blob")) {
        return "{\"size\":" + std::to_string(request.length) + ",\"sha256\":\"" + sha256 + "\"}";
    }
    // An empty answer is the sign for serve to send 404.
    return {};
}

// Handles one connection until a read or write fails. `buffer` and `clip_size` outlive the single
// request: the first carries bytes read ahead, the second links resume to complete, so both must
// come over the same connection for the size to be right.
void serve(SSL* ssl) {
    std::string buffer;
    std::uint64_t clip_size = 0;
    for (;;) {
        Request request;
        if (!read_head(ssl, buffer, request)) return;
        const bool json = request.method == "POST";
        std::string body, sha256;
        // The body is read even for a path that ends in 404; otherwise its bytes would be parsed
        // as the next head.
        if (!read_body(ssl, buffer, request.length, json, body, sha256)) return;
        const std::string answer = answer_for(request, body, sha256, clip_size);
        std::string response = answer.empty() ? "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"
                                              : "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                                                "Content-Length: " +
                                                    std::to_string(answer.size()) + "\r\n\r\n" + answer;
        if (SSL_write(ssl, response.data(), static_cast<int>(response.size())) <= 0) return;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: fast_upload_server CERT_DIR PORT_FILE\n");
        return 2;
    }
    const std::string dir = argv[1];
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    if (SSL_CTX_use_certificate_chain_file(context, (dir + "/server.pem").c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(context, (dir + "/server.key").c_str(), SSL_FILETYPE_PEM) != 1) {
        ERR_print_errors_fp(stderr);
        return 1;
    }
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    // The port stays 0, so the system picks a free one; getsockname below reads back which.
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener, 8) != 0) {
        std::perror("listen");
        return 1;
    }
    socklen_t size = sizeof address;
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
    {
        const std::string tmp = std::string(argv[2]) + ".tmp";
        // The temporary stream is closed at the end of this statement, so the port is written out
        // before the rename. A reader waiting for PORT_FILE thus doesn't find it half written.
        std::ofstream(tmp) << ntohs(address.sin_port) << "\n";
        std::rename(tmp.c_str(), argv[2]);
    }
    for (;;) {
        const int connection = accept(listener, nullptr, nullptr);
        if (connection < 0) continue;
        // Sends the small answers at once instead of letting them wait to be merged with later
        // data, which would add to the measured times.
        setsockopt(connection, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        SSL* ssl = SSL_new(context);
        SSL_set_fd(ssl, connection);
        if (SSL_accept(ssl) == 1) serve(ssl);
        SSL_shutdown(ssl);
        SSL_free(ssl);
        // SSL_free leaves a descriptor given through SSL_set_fd open, so it is closed here, also
        // after a failed handshake.
        close(connection);
    }
}
