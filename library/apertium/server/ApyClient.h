// Translation through an Apertium APY server: its pairs from GET /listPairs,
// and translations from POST /translate, one request per piece of a long
// text (TextPieces.h). Every failure is thrown as a ZtaError whose text
// names the server and says what happened.
#ifndef XLATE_LIBRARY_APERTIUM_APY_CLIENT_H
#define XLATE_LIBRARY_APERTIUM_APY_CLIENT_H

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/KitNames.h"

namespace zta {

// The server's address as requests use it, without trailing slashes
// ("http://host:2737"); or an empty text, with the reason in *problem, when
// it is not an http:// or https:// address with a host, or when it holds a
// query or fragment ("?", "#"), an "@" after the host, or a ":" after the
// host that no port number follows. The paths of the
// requests ("/translate") are appended to the address, so a query or
// fragment would swallow them.
std::string normalisedServerUrl(std::string_view url, std::string* problem = nullptr);

// The address as messages show it: without the user name and password that
// may stand before the host ("http://user:secret@host:2737" gives
// "http://host:2737"). Whatever lies before the last "@" after the scheme
// is left out, so an address with a malformed user part shows none of it;
// and a ":" after the host without a port number shows as ":***" with
// nothing after it, since that is a password whose "@" and host are
// missing ("http://alice:secret" gives "http://alice:***").
std::string addressForMessages(std::string_view url);

// The addresses of ZTA_SERVER: one or more, separated by spaces, tabs or
// commas; empty parts are left out.
std::vector<std::string> splitServerList(std::string_view list);

// The failures in a row of one server, shared by every connection to it: a
// server that cannot be reached, or that takes every request and never
// answers, would cost the full time limit on every line, so after
// kFailuresBeforePause failures of one kind in a row, requests to it are
// not sent until the pause has passed since the last one: they fail at
// once, or wait for the pause to end when their caller has no other server
// left (ApyClient::translate), as long as the failures in a row began less
// than HttpLimits::WaitForPausedServer ago.
class ServerBreaker {
 public:
  static constexpr int kFailuresBeforePause = 3;
  using Clock = std::chrono::steady_clock;
  bool paused() const;
  // True when the server's last requests failed to reach it or ran out of
  // time (paused or not yet) and the pause that follows ends by
  // textDeadline and within waitLimit of the first failure in a row: a
  // text that failed there may wait and try it again, so that a server
  // that is back within the limit loses no text, the ones whose own
  // request found it down included.
  bool pauseEndsBy(Clock::time_point textDeadline, std::chrono::milliseconds waitLimit) const;

 private:
  friend class ApyClient;
  mutable std::mutex mutex_;
  HttpOutcome failureKind_ = HttpOutcome::hoAnswered;  // of the failures in a row
  int failuresInARow_ = 0;
  Clock::time_point firstFailure_{};  // of the failures in a row, of any kind
  Clock::time_point pausedUntil_{};
  std::string lastFailure_;
};

class ApyClient {
 public:
  // serverUrl as normalisedServerUrl gives it: it goes to the transport as
  // it is, user name and password included (libcurl sends them as HTTP
  // basic authentication), while every text shows addressForMessages of it.
  // limits are those the transport was made with (the error texts name them).
  // breaker: shared with the other clients of the same server; a client
  // of its own when none is given. With placeholders, a text that holds
  // placeholders of markup (MarkupText.h) goes as HTML, whose deformatter
  // makes superblanks of them; any other text goes as plain text.
  ApyClient(std::string serverUrl, std::unique_ptr<HttpTransport> transport, bool markUnknownWords,
            const HttpLimits& limits, std::shared_ptr<ServerBreaker> breaker = nullptr,
            bool placeholders = false);

  // The server's pairs as mode names ("eng-spa").
  std::vector<std::string> pairNames();

  // The translation of text by the server's pair modeName ("eng-spa"). The
  // pieces are sent one after the other; the first failure ends the call.
  // While the server is paused, the call fails at once (a ServerFailure
  // saying "Not sent"), or, with waitIfPaused, waits for the pause to end
  // and sends, unless the server's failures in a row began longer than
  // WaitForPausedServer before the pause ends.
  std::string translate(const std::string& modeName, std::string_view text,
                        bool waitIfPaused = false);

  // The translations of pieces (each one that canPack takes, LinePacks.h)
  // by the pair modeName in one request, each a line of its own; nothing
  // when the answer cannot be taken apart into them. Failures and pauses as
  // translate.
  std::optional<std::vector<std::string>> translatePacked(
      const std::string& modeName, const std::vector<std::string_view>& pieces,
      bool waitIfPaused = false);

  // How long a text may wait for this server's pauses in all
  // (HttpLimits::WaitForPausedServer).
  std::chrono::milliseconds waitLimit() const { return limits_.WaitForPausedServer; }
  const ServerBreaker& breaker() const { return *breaker_; }

  // The address as messages show it, and as requests use it.
  const std::string& url() const { return shownUrl_; }
  const std::string& requestUrl() const { return url_; }
  std::uint64_t translateRequests() const { return translateRequests_; }
  const HttpTransport& transport() const { return *transport_; }

 private:
  std::string translatePiece(const std::string& langPair, std::string_view piece,
                             bool waitIfPaused);
  // One POST /translate of text (as HTML or plain text) and the
  // translatedText of its answer; throws for every failure.
  std::string askTranslation(const std::string& langPair, std::string_view text, bool html,
                             bool waitIfPaused);
  void dropGeneratorMarks(std::string_view source, std::string& translation) const;
  // Sends one request through send, unless the server is paused (then it
  // throws, or waits as translate says); counts the failures in a row that
  // pause it, and throws for those. A request whose transport ran out of
  // time is sent again, without counting, when it came back later than its
  // time limit could have ended it: the process was not running meanwhile
  // (stopped, or the machine asleep), and the time was not the server's.
  template <typename Send>
  HttpResult sendUnlessPaused(const std::string& request, const Send& send, bool waitIfPaused);
  [[noreturn]] void failRequest(const HttpResult& result, const std::string& request);

  std::string url_;
  std::string shownUrl_;
  std::unique_ptr<HttpTransport> transport_;
  bool markUnknownWords_;
  bool placeholders_;
  HttpLimits limits_;
  std::uint64_t translateRequests_ = 0;
  std::shared_ptr<ServerBreaker> breaker_;
};

}  // namespace zta

#endif
