#include "server/ApyClient.h"

#include <algorithm>
#include <cctype>
#include <thread>

#include "engine/KitNames.h"
#include "engine/ZtaErrors.h"
#include "server/ApyAnswers.h"
#include "server/LinePacks.h"
#include "text/PostForm.h"
#include "text/TextPieces.h"

namespace zta {
namespace {

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

std::string quoted(std::string_view body) { return "\"" + asciiForMessage(body, 80) + "\""; }

}  // namespace

std::string normalisedServerUrl(std::string_view url, std::string* problem) {
  const auto refuse = [problem](const char* why) {
    if (problem != nullptr) *problem = why;
    return std::string();
  };
  constexpr const char* kNotAnAddress =
      "is not the http:// or https:// address of a translation server";
  std::size_t schemeEnd = 0;
  if (startsWithNoCase(url, "http://")) {
    schemeEnd = 7;
  } else if (startsWithNoCase(url, "https://")) {
    schemeEnd = 8;
  } else {
    return refuse(kNotAnAddress);
  }
  const std::string_view rest = url.substr(schemeEnd);
  const std::size_t authorityEnd = std::min(rest.find_first_of("/?#"), rest.size());
  const std::string_view authority = rest.substr(0, authorityEnd);
  if (rest.find_first_of("?#@", authorityEnd) != std::string_view::npos) {
    return refuse(
        "holds a query, a fragment or an \"@\" after the host; give the server's address "
        "alone, such as http://translate.example:2737 (with the server's path, if it has "
        "one), and write a \"/\", \"?\", \"#\" or \"@\" in a user name or password as %2F, "
        "%3F, %23 or %40");
  }
  const std::size_t userEnd = authority.rfind('@');
  const std::string_view hostPort =
      authority.substr(userEnd == std::string_view::npos ? 0 : userEnd + 1);
  if (hostPort.empty()) return refuse(kNotAnAddress);
  // What follows the host's ":" must be a port number; anything else is
  // most likely a password whose "@" and host were left out.
  const std::size_t hostEnd = hostPort.front() == '[' ? hostPort.find(']') : 0;
  const std::size_t colon =
      hostPort.find(':', hostEnd == std::string_view::npos ? hostPort.size() : hostEnd);
  if (colon != std::string_view::npos &&
      !std::all_of(hostPort.begin() + colon + 1, hostPort.end(),
                   [](char c) { return c >= '0' && c <= '9'; })) {
    return refuse(
        "has no port number after the host's \":\"; a user name and password go before the "
        "host, as in http://user:password@translate.example:2737");
  }
  while (url.size() > schemeEnd && url.back() == '/') url.remove_suffix(1);
  return std::string(url);
}

std::string addressForMessages(std::string_view url) {
  const std::size_t scheme = url.find("://");
  const std::size_t start = scheme == std::string_view::npos ? 0 : scheme + 3;
  std::string shown(url.substr(0, start));
  std::string_view rest = url.substr(start);
  // Whatever stands before the last "@" is a user name and password.
  const std::size_t at = rest.rfind('@');
  if (at != std::string_view::npos) rest.remove_prefix(at + 1);
  // A ":" after the host that is not followed by a port number is the
  // password of an address whose "@" and host are missing
  // ("http://alice:secret"): everything from it on is hidden, since a
  // password may hold a "/" as well.
  const std::size_t hostEnd =
      !rest.empty() && rest.front() == '[' ? rest.find(']') : std::string_view::npos;
  const std::size_t from = hostEnd == std::string_view::npos ? 0 : hostEnd;
  const std::size_t authorityEnd = std::min(rest.find_first_of("/?#", from), rest.size());
  const std::size_t colon = rest.find(':', from);
  if (colon < authorityEnd) {
    const std::string_view port = rest.substr(colon + 1, authorityEnd - colon - 1);
    if (!std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      return shown + std::string(rest.substr(0, colon)) + ":***";
    }
  }
  return shown + std::string(rest);
}

std::vector<std::string> splitServerList(std::string_view list) {
  std::vector<std::string> addresses;
  std::size_t start = 0;
  while (start < list.size()) {
    const std::size_t end = std::min(list.find_first_of(" \t\r\n,", start), list.size());
    if (end > start) addresses.emplace_back(list.substr(start, end - start));
    start = end + 1;
  }
  return addresses;
}

bool ServerBreaker::paused() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return failuresInARow_ >= kFailuresBeforePause && Clock::now() < pausedUntil_;
}

bool ServerBreaker::pauseEndsBy(Clock::time_point textDeadline,
                                std::chrono::milliseconds waitLimit) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return failuresInARow_ > 0 && pausedUntil_ <= textDeadline &&
         pausedUntil_ - firstFailure_ <= waitLimit;
}

ApyClient::ApyClient(std::string serverUrl, std::unique_ptr<HttpTransport> transport,
                     bool markUnknownWords, const HttpLimits& limits,
                     std::shared_ptr<ServerBreaker> breaker, bool placeholders)
    : url_(std::move(serverUrl)),
      shownUrl_(addressForMessages(url_)),
      transport_(std::move(transport)),
      markUnknownWords_(markUnknownWords),
      placeholders_(placeholders),
      limits_(limits),
      breaker_(breaker ? std::move(breaker) : std::make_shared<ServerBreaker>()) {}

void ApyClient::failRequest(const HttpResult& result, const std::string& request) {
  switch (result.Outcome) {
    case HttpOutcome::hoUnreachable:
      throw ServerFailure(ErrorCode::kServerUnreachable, "Cannot reach the translation server " +
                                                             shownUrl_ + ": " + result.Detail);
    case HttpOutcome::hoTimedOut:
      throw ServerFailure(ErrorCode::kServerTimedOut,
                          "The translation server " + shownUrl_ + " did not answer " + request +
                              " within " + std::to_string(limits_.TotalTimeout.count()) +
                              " ms (ZTA_SERVER_TIMEOUT_MS): " + result.Detail);
    case HttpOutcome::hoBroken:
      throw ServerFailure(ErrorCode::kServerUnreachable,
                          "The connection to the translation server " + shownUrl_ +
                              " broke during " + request + ": " + result.Detail);
    case HttpOutcome::hoTooLarge:
      throw ZtaError(ErrorCode::kServerBadAnswer,
                     "The translation server " + shownUrl_ + " answered " + request +
                         " with more than " + std::to_string(limits_.MaxAnswerBytes) + " bytes");
    case HttpOutcome::hoAnswered:
      break;
  }
  std::string text = "The translation server " + shownUrl_ + " answered " + request +
                     " with HTTP " + std::to_string(result.Status);
  const std::string said = readErrorAnswer(result.Body);
  if (!said.empty()) {
    text += " (" + said + ")";
  } else if (!result.Body.empty()) {
    text += " and a body that is no APY error answer: " + quoted(result.Body);
  }
  // APY answers 503 when a pipeline did not finish in time or broke down.
  if (result.Status == 503) text += "; its Apertium pipeline failed or did not finish in time";
  // A 5xx or 429 says the server could not take the request now; another
  // server may. Any other status is an answer about the request itself.
  if (result.Status >= 500 || result.Status == 429) {
    throw ServerFailure(ErrorCode::kServerRefused, text);
  }
  throw ZtaError(ErrorCode::kServerRefused, text);
}

namespace {

// How much later than its time limit a transport may come back from a
// request that ran out of time, through the ordinary delays of a busy
// machine, before the process is taken to have been stopped meanwhile.
constexpr std::chrono::milliseconds kLateWakeUp{250};
// How often one request is sent again after such a stop.
constexpr int kResendsAfterStop = 3;

}  // namespace

template <typename Send>
HttpResult ApyClient::sendUnlessPaused(const std::string& request, const Send& send,
                                       bool waitIfPaused) {
  using Clock = ServerBreaker::Clock;
  ServerBreaker& breaker = *breaker_;
  {
    std::unique_lock<std::mutex> lock(breaker.mutex_);
    for (;;) {
      const auto now = Clock::now();
      if (breaker.failuresInARow_ < ServerBreaker::kFailuresBeforePause ||
          now >= breaker.pausedUntil_) {
        break;
      }
      // The wait ends with the pause; then the request goes, and a failure
      // pauses the server again.
      const bool waitedTooLong =
          breaker.pausedUntil_ - breaker.firstFailure_ > limits_.WaitForPausedServer;
      if (waitIfPaused && !waitedTooLong) {
        const auto until = breaker.pausedUntil_;
        lock.unlock();
        std::this_thread::sleep_until(until);
        lock.lock();
        continue;
      }
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(breaker.pausedUntil_ - now).count();
      throw ServerFailure(
          breaker.failureKind_ == HttpOutcome::hoTimedOut ? ErrorCode::kServerTimedOut
                                                          : ErrorCode::kServerUnreachable,
          "Not sent: the translation server " + shownUrl_ + " failed " +
              std::to_string(breaker.failuresInARow_) +
              " requests in a row and is tried again in " + std::to_string((left + 999) / 1000) +
              " s (ZTA_SERVER_PAUSE_MS)" +
              (waitedTooLong ? "; it has failed for longer than a line waits for it (" +
                                   std::to_string(limits_.WaitForPausedServer.count()) +
                                   " ms, ZTA_SERVER_WAIT_MS)"
                             : std::string()) +
              "; the last failure: " + breaker.lastFailure_);
    }
  }
  HttpResult result;
  for (int resend = 0;; ++resend) {
    const auto sent = Clock::now();
    result = send();
    const auto took = Clock::now() - sent;
    const std::chrono::milliseconds limit =
        result.Outcome == HttpOutcome::hoTimedOut ? limits_.TotalTimeout
        : result.Outcome == HttpOutcome::hoUnreachable
            ? std::min(limits_.ConnectTimeout, limits_.TotalTimeout)
            : std::chrono::milliseconds::max();
    if (resend >= kResendsAfterStop || limit == std::chrono::milliseconds::max() ||
        took <= limit + kLateWakeUp) {
      break;
    }
  }
  std::lock_guard<std::mutex> lock(breaker.mutex_);
  if (result.Outcome == HttpOutcome::hoUnreachable || result.Outcome == HttpOutcome::hoTimedOut) {
    const auto now = Clock::now();
    if (breaker.failuresInARow_ == 0) breaker.firstFailure_ = now;
    breaker.failuresInARow_ =
        result.Outcome == breaker.failureKind_ ? breaker.failuresInARow_ + 1 : 1;
    breaker.failureKind_ = result.Outcome;
    breaker.pausedUntil_ = now + limits_.PauseAfterFailures;
    try {
      failRequest(result, request);
    } catch (const ZtaError& error) {
      breaker.lastFailure_ = error.what();
      throw;
    }
  }
  breaker.failuresInARow_ = 0;
  breaker.failureKind_ = HttpOutcome::hoAnswered;
  return result;
}

std::vector<std::string> ApyClient::pairNames() {
  const std::string request = "GET /listPairs";
  const HttpResult result = sendUnlessPaused(
      request, [&] { return transport_->Get(url_ + "/listPairs"); }, false);
  if (result.Outcome != HttpOutcome::hoAnswered || result.Status != 200) {
    failRequest(result, request);
  }
  std::string problem;
  std::optional<std::vector<std::string>> pairs = readPairListAnswer(result.Body, &problem);
  if (!pairs) {
    throw ZtaError(ErrorCode::kServerBadAnswer,
                   "The translation server " + shownUrl_ + " answered " + request +
                       " with no pair list (" + problem + "): " + quoted(result.Body));
  }
  return *pairs;
}

std::string ApyClient::askTranslation(const std::string& langPair, std::string_view text, bool html,
                                      bool waitIfPaused) {
  const std::string form = "q=" + toPostText(text) + "&langpair=" + toPostText(langPair) +
                           "&markUnknown=" + (markUnknownWords_ ? "yes" : "no") +
                           (html ? "&format=html" : "&format=txt");
  const std::string request = "POST /translate for " + langPair;
  ++translateRequests_;
  const HttpResult result = sendUnlessPaused(
      request, [&] { return transport_->PostForm(url_ + "/translate", form); }, waitIfPaused);
  if (result.Outcome != HttpOutcome::hoAnswered || result.Status != 200) {
    failRequest(result, request);
  }
  std::string problem;
  std::optional<std::string> translation = readTranslationAnswer(result.Body, &problem);
  if (!translation) {
    throw ZtaError(ErrorCode::kServerBadAnswer,
                   "The translation server " + shownUrl_ + " answered " + request +
                       " with no translation (" + problem + "): " + quoted(result.Body));
  }
  return *translation;
}

void ApyClient::dropGeneratorMarks(std::string_view source, std::string& translation) const {
  // APY runs its generator with marks and takes out only the "*" of unknown
  // words: a word it could not inflect keeps a "#" before it, where the
  // local pipeline's clean output has the bare word. When the text holds no
  // "#" of its own, every "#" in the answer is such a mark.
  if (!markUnknownWords_ && source.find('#') == std::string_view::npos) {
    translation.erase(std::remove(translation.begin(), translation.end(), '#'), translation.end());
  }
}

std::string ApyClient::translatePiece(const std::string& langPair, std::string_view piece,
                                      bool waitIfPaused) {
  // format=txt: the text is plain text, as for the local pipeline. APY's
  // default HTML deformatter would take "<b>" or "&amp;" for markup. A text
  // with placeholders of markup goes as HTML: the placeholders are its only
  // tags, and it holds no entity (MarkupText.h took them out).
  const bool html = placeholders_ && piece.find('<') != std::string_view::npos;
  std::string translation = askTranslation(langPair, piece, html, waitIfPaused);
  dropGeneratorMarks(piece, translation);
  return translation;
}

namespace {

std::string langPairOf(const std::string& modeName) {
  std::string langPair = modeName;
  const std::size_t dash = langPair.find('-');
  if (dash != std::string::npos) langPair[dash] = '|';
  return langPair;
}

}  // namespace

std::string ApyClient::translate(const std::string& modeName, std::string_view text,
                                 bool waitIfPaused) {
  const std::string langPair = langPairOf(modeName);
  std::string result;
  for (const TextSegment& segment : splitIntoPieces(text)) {
    result += segment.blank ? std::string(segment.text)
                            : translatePiece(langPair, segment.text, waitIfPaused);
  }
  return result;
}

std::optional<std::vector<std::string>> ApyClient::translatePacked(
    const std::string& modeName, const std::vector<std::string_view>& pieces, bool waitIfPaused) {
  const std::string answer =
      askTranslation(langPairOf(modeName), packLines(pieces, placeholders_), true, waitIfPaused);
  std::optional<std::vector<std::string>> lines = unpackLines(answer, pieces.size(), placeholders_);
  if (!lines) return std::nullopt;
  for (std::size_t k = 0; k < pieces.size(); ++k) dropGeneratorMarks(pieces[k], (*lines)[k]);
  return lines;
}

}  // namespace zta
