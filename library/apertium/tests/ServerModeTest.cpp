// The library in server mode with a scripted transport in place of HTTP:
// what it sends, how it joins pieces, and how every kind of failure becomes
// an error code and text.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <thread>

#include "Library.h"
#include "TestSupport.h"
#include "contract/ZtaContract.h"
#include "engine/ZtaErrors.h"
#include "text/PostForm.h"
#include "text/TextPieces.h"

namespace zta {
namespace {

using test::CallResult;

constexpr const char* kServer = "http://apy.test:2737";
// The same server named with a user name and password.
constexpr const char* kServerWithUser = "http://user:secret@apy.test:2737";

struct Request {
  std::string method;
  std::string url;
  std::string body;
};

std::map<std::string, std::string> formFields(const std::string& body) {
  std::map<std::string, std::string> fields;
  std::size_t start = 0;
  while (start <= body.size()) {
    std::size_t end = body.find('&', start);
    if (end == std::string::npos) end = body.size();
    const std::string field = body.substr(start, end - start);
    const std::size_t equals = field.find('=');
    const std::optional<std::string> value = fromPostText(field.substr(equals + 1));
    fields[field.substr(0, equals)] = value.value_or("<malformed>");
    start = end + 1;
  }
  return fields;
}

HttpResult answered(long status, const std::string& body) {
  HttpResult result;
  result.Outcome = HttpOutcome::hoAnswered;
  result.Status = status;
  result.Body = body;
  return result;
}

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Answers as APY would: its three English-Spanish pairs, and a
// "translation" that is the text in upper case with its outer blanks
// trimmed (APY trims them); in HTML, the tags and entities stay as they are.
HttpResult apyLike(const Request& request) {
  const auto isUrl = [&request](const std::string& path) {
    return request.url == kServer + path || request.url == kServerWithUser + path;
  };
  if (request.method == "GET" && isUrl("/listPairs")) {
    return answered(200, R"({"responseData": [{"sourceLanguage": "spa", "targetLanguage": "eng"},)"
                         R"( {"sourceLanguage": "spa", "targetLanguage": "eng_US"},)"
                         R"( {"sourceLanguage": "eng", "targetLanguage": "spa"}],)"
                         R"( "responseDetails": null, "responseStatus": 200})");
  }
  if (request.method == "POST" && isUrl("/translate")) {
    std::string text = formFields(request.body)["q"];
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    text = first == std::string::npos
               ? std::string()
               : text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
    std::string translation = upper(text);
    if (formFields(request.body)["format"] == "html") {
      bool inTag = false;
      bool inEntity = false;
      for (std::size_t i = 0; i < text.size(); ++i) {
        inTag = text[i] == '<' || (inTag && text[i - 1] != '>');
        inEntity = text[i] == '&' || (inEntity && text[i - 1] != ';');
        if (inTag || inEntity) translation[i] = text[i];
      }
    }
    nlohmann::json answer = {{"responseData", {{"translatedText", translation}}},
                             {"responseDetails", nullptr},
                             {"responseStatus", 200}};
    return answered(200, answer.dump());
  }
  return answered(404, "<html><title>404: Not Found</title></html>");
}

// What the scripted transport saw and how it answers; shared with the test,
// since the library owns the transport.
struct Script {
  std::vector<Request> requests;
  std::function<HttpResult(const Request&)> answer = apyLike;
  // Called before a request is taken in, outside the lock: a test may hold
  // a request back here until the others have reached a point.
  std::function<void(const Request&)> beforeAnswer;
  int transportsMade = 0;
  HttpLimits limits;
  std::mutex mutex;

  std::vector<Request> posts() const {
    std::vector<Request> found;
    for (const Request& request : requests) {
      if (request.method == "POST") found.push_back(request);
    }
    return found;
  }
  std::size_t gets() const { return requests.size() - posts().size(); }
};

class ScriptedTransport : public HttpTransport {
 public:
  explicit ScriptedTransport(std::shared_ptr<Script> script) : script_(std::move(script)) {}
  HttpResult Get(const std::string& url) override { return record({"GET", url, ""}); }
  HttpResult PostForm(const std::string& url, const std::string& body) override {
    return record({"POST", url, body});
  }
  std::uint64_t ConnectionsOpened() const override { return 1; }

 private:
  HttpResult record(const Request& request) {
    if (script_->beforeAnswer) script_->beforeAnswer(request);
    std::lock_guard<std::mutex> lock(script_->mutex);  // a batch's requests come from threads
    script_->requests.push_back(request);
    return script_->answer(request);
  }
  std::shared_ptr<Script> script_;
};

LibrarySettings serverSettings(const std::shared_ptr<Script>& script, bool markUnknown = false,
                               const std::string& url = kServer) {
  LibrarySettings settings;
  settings.serverUrl = url;
  settings.markUnknownWords = markUnknown;
  settings.modesDirectory = "/nonexistent";  // nothing may come from local modes
  settings.transportFactory = [script](const HttpLimits& limits, std::string*) {
    ++script->transportsMade;
    script->limits = limits;
    return std::make_unique<ScriptedTransport>(script);
  };
  return settings;
}

class ServerMode : public ::testing::Test {
 protected:
  std::shared_ptr<Script> script_ = std::make_shared<Script>();
  TranslationLibrary library_{serverSettings(script_)};

  std::string listLanguages() {
    char buffer[4096];
    if (!library_.languageList("en", buffer, sizeof buffer)) return "failed";
    return buffer;
  }
};

TEST_F(ServerMode, SendsEachTextAsAFormWithTheServersPairCodes) {
  const std::string text = "The house & the caf\xC3\xA9 = 100%.";
  const CallResult result = test::translate(library_, "en", "es", text);
  ASSERT_TRUE(result.ok) << result.message;
  EXPECT_EQ(result.text, upper(text));
  ASSERT_EQ(script_->requests.size(), 2u);
  EXPECT_EQ(script_->requests[0].method, "GET");
  EXPECT_EQ(script_->requests[0].url, "http://apy.test:2737/listPairs");
  EXPECT_EQ(script_->requests[1].url, "http://apy.test:2737/translate");
  // The library's own form encoding, as ztaToPostText gives it.
  EXPECT_EQ(script_->requests[1].body,
            "q=" + toPostText(text) + "&langpair=eng%7Cspa&markUnknown=no&format=txt");

  // Two- and three-letter codes in any case, and a variant pair.
  const struct {
    const char* from;
    const char* to;
    const char* langPair;
  } pairs[] = {{"eng", "spa", "eng|spa"},
               {"EN", "Spa", "eng|spa"},
               {"es", "en", "spa|eng"},
               {"spa", "en_US", "spa|eng_US"}};
  for (const auto& pair : pairs) {
    const CallResult next = test::translate(library_, pair.from, pair.to, "Hello");
    ASSERT_TRUE(next.ok) << next.message;
    EXPECT_EQ(formFields(script_->posts().back().body)["langpair"], pair.langPair) << pair.from;
  }
  EXPECT_EQ(script_->gets(), 1u);  // the pairs are read once and kept
  EXPECT_EQ(script_->transportsMade, 1);
  EXPECT_EQ(library_.lastErrorCode(), 0u);
}

TEST_F(ServerMode, AsksForMarksOnlyWhenTheyAreWantedAndDropsTheGeneratorsOwn) {
  script_->answer = [](const Request& request) {
    if (request.method == "GET") return apyLike(request);
    return answered(200, R"({"responseData": {"translatedText": "en la #canal"}})");
  };
  CallResult result = test::translate(library_, "en", "es", "at the station");
  ASSERT_TRUE(result.ok) << result.message;
  EXPECT_EQ(formFields(script_->posts().back().body)["markUnknown"], "no");
  EXPECT_EQ(result.text, "en la canal");  // as the local pipeline's clean output has it
  // A "#" of the text itself may be in the answer: then nothing is dropped.
  result = test::translate(library_, "en", "es", "at the #station");
  ASSERT_TRUE(result.ok) << result.message;
  EXPECT_EQ(result.text, "en la #canal");

  auto marking = std::make_shared<Script>();
  marking->answer = script_->answer;
  TranslationLibrary withMarks(serverSettings(marking, /*markUnknown=*/true));
  result = test::translate(withMarks, "en", "es", "at the station");
  ASSERT_TRUE(result.ok) << result.message;
  EXPECT_EQ(formFields(marking->posts().back().body)["markUnknown"], "yes");
  EXPECT_EQ(result.text, "en la #canal");
}

TEST_F(ServerMode, AnswersARetryWithALargerBufferWithoutAskingAgain) {
  const std::string text = test::longEnglishLine(2000);
  const CallResult tooSmall = test::translate(library_, "en", "es", text, 1024);
  EXPECT_FALSE(tooSmall.ok);
  EXPECT_EQ(tooSmall.code, ZTA_CODE_BUFFER_TOO_SMALL);
  const CallResult retry = test::translate(library_, "en", "es", text, 4096);
  ASSERT_TRUE(retry.ok) << retry.message;
  EXPECT_EQ(retry.text, upper(text));
  EXPECT_EQ(script_->posts().size(), 1u);
  // A different text is a new request.
  ASSERT_TRUE(test::translate(library_, "en", "es", "Other text.").ok);
  EXPECT_EQ(script_->posts().size(), 2u);
}

TEST_F(ServerMode, SendsNothingForBlankTextsOrTheSameLanguage) {
  for (const char* text : {"", "   ", " \t "}) {
    const CallResult result = test::translate(library_, "en", "es", text);
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_EQ(result.text, text);
  }
  const CallResult same = test::translate(library_, "en", "eng", "Unchanged.");
  ASSERT_TRUE(same.ok) << same.message;
  EXPECT_EQ(same.text, "Unchanged.");
  EXPECT_TRUE(script_->posts().empty());
}

TEST_F(ServerMode, KeepsTheOuterBlanksThatTheServerTrims) {
  const CallResult result = test::translate(library_, "en", "es", "  Two spaces and a tab\t");
  ASSERT_TRUE(result.ok) << result.message;
  EXPECT_EQ(result.text, "  TWO SPACES AND A TAB\t");
  EXPECT_EQ(formFields(script_->posts().back().body)["q"], "Two spaces and a tab");
}

TEST_F(ServerMode, SendsALongLineInPiecesAndJoinsTheirTranslations) {
  const std::string text = test::longEnglishLine(70 * 1024) + "  and\tthe end";
  const CallResult result = test::translate(library_, "en", "es", text, 1 << 20);
  ASSERT_TRUE(result.ok) << result.message;
  EXPECT_EQ(result.text, upper(text));  // every piece, in order, blanks as they were
  const std::vector<Request> posts = script_->posts();
  EXPECT_GE(posts.size(), text.size() / kServerPieceBytes);
  std::string sent;
  for (const Request& post : posts) {
    const std::string piece = formFields(post.body)["q"];
    EXPECT_LE(piece.size(), kServerPieceBytes);
    sent += piece;
  }
  std::string expected;
  for (char c : text) {
    if (c != ' ' && c != '\t') expected.push_back(c);
  }
  sent.erase(std::remove_if(sent.begin(), sent.end(), [](char c) { return c == ' ' || c == '\t'; }),
             sent.end());
  EXPECT_EQ(sent, expected);  // nothing left out, nothing sent twice
}

TEST_F(ServerMode, NamesTheServersPairsWhenAPairIsMissing) {
  const CallResult result = test::translate(library_, "en", "de", "Hello");
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.code, static_cast<uint32_t>(ErrorCode::kPairNotInstalled));
  EXPECT_EQ(result.message,
            "The translation server http://apy.test:2737 has no pair from en into de; its pairs: "
            "en-es, es-en, es-en_US");
  EXPECT_EQ(script_->gets(), 2u);  // read again in case the server has it by now
  EXPECT_TRUE(script_->posts().empty());
  const CallResult badCode = test::translate(library_, "english", "es", "Hello");
  EXPECT_EQ(badCode.code, static_cast<uint32_t>(ErrorCode::kBadLanguageCode));
  EXPECT_NE(badCode.message.find("the server's pairs: en-es"), std::string::npos)
      << badCode.message;
}

TEST(ServerPivot, GoesThroughAPivotTheServerHasUnlessTurnedOff) {
  // A server with en-es and es-pt, whose "translation" names the pair it went through.
  const auto script = std::make_shared<Script>();
  script->answer = [](const Request& request) {
    if (request.method == "GET") {
      return answered(200,
                      R"({"responseData": [{"sourceLanguage": "eng", "targetLanguage": "spa"},)"
                      R"( {"sourceLanguage": "spa", "targetLanguage": "por"}]})");
    }
    std::map<std::string, std::string> fields = formFields(request.body);
    nlohmann::json answer = {
        {"responseData", {{"translatedText", fields["q"] + ">" + fields["langpair"]}}}};
    return answered(200, answer.dump());
  };
  LibrarySettings settings = serverSettings(script);
  std::vector<std::string> notices;
  settings.notice = [&notices](const std::string& line) { notices.push_back(line); };
  TranslationLibrary library(settings);
  EXPECT_EQ(test::translate(library, "en", "pt", "Hi").text, "Hi>eng|spa>spa|por");
  const test::BatchResult batch = test::translateBatch(library, "en", "pt", {"a", " ", "b"});
  ASSERT_TRUE(batch.ok) << batch.message;
  EXPECT_EQ(batch.records, (std::vector<std::pair<uint32_t, std::string>>{
                               {0, "a>eng|spa>spa|por"}, {0, " "}, {0, "b>eng|spa>spa|por"}}));
  EXPECT_EQ(notices, std::vector<std::string>{"en\xE2\x86\x92pt goes through es"});  // once a run
  EXPECT_EQ(script->gets(), 1u);  // the pairs are read once, not for every line

  // The second pair fails on the second text: the first is handed over whole.
  const auto pivoting = script->answer;
  script->answer = [pivoting](const Request& request) {
    const auto fields = formFields(request.body);
    if (fields.count("q") != 0 && fields.at("q") == "b>eng|spa") return answered(502, "");
    return pivoting(request);
  };
  const test::BatchResult broken = test::translateBatch(library, "en", "pt", {"a", "b", "c"});
  EXPECT_FALSE(broken.ok);
  EXPECT_EQ(broken.code, static_cast<uint32_t>(ErrorCode::kServerRefused));
  EXPECT_EQ(broken.records,
            (std::vector<std::pair<uint32_t, std::string>>{{0, "a>eng|spa>spa|por"}}));

  settings.pivot = "0";
  TranslationLibrary direct(settings);
  const CallResult off = test::translate(direct, "en", "pt", "Hi");
  EXPECT_EQ(off.code, static_cast<uint32_t>(ErrorCode::kPairNotInstalled));
  EXPECT_EQ(off.message,
            "The translation server http://apy.test:2737 has no pair from en into pt; its pairs: "
            "en-es, es-pt");
}

TEST_F(ServerMode, ReportsTheServersRefusalAndReadsItsPairsAgainAfterIt) {
  script_->answer = [](const Request& request) {
    if (request.method == "GET") return apyLike(request);
    return answered(400, R"({"status": "error", "code": 400, "message": "Bad Request",)"
                         R"( "explanation": "That pair is not installed"})");
  };
  CallResult result = test::translate(library_, "en", "es", "Hello");
  EXPECT_EQ(result.code, static_cast<uint32_t>(ErrorCode::kServerRefused));
  EXPECT_EQ(result.message,
            "The translation server http://apy.test:2737 answered POST /translate for eng|spa "
            "with HTTP 400 (Bad Request: That pair is not installed)");
  result = test::translate(library_, "en", "es", "Hello again");
  EXPECT_EQ(result.code, static_cast<uint32_t>(ErrorCode::kServerRefused));
  EXPECT_EQ(script_->gets(), 2u);
  EXPECT_EQ(script_->posts().size(), 2u);  // a failed call is tried again, not remembered

  script_->answer = [](const Request& request) {
    if (request.method == "GET") return apyLike(request);
    return answered(503, R"({"status": "error", "code": 503, "message": "Service Unavailable",)"
                         R"( "explanation": "internal error"})");
  };
  result = test::translate(library_, "en", "es", "Hello");
  EXPECT_EQ(result.code, static_cast<uint32_t>(ErrorCode::kServerRefused));
  EXPECT_NE(result.message.find("HTTP 503 (Service Unavailable: internal error)"),
            std::string::npos)
      << result.message;
  EXPECT_NE(result.message.find("did not finish in time"), std::string::npos) << result.message;
}

TEST_F(ServerMode, GivesEachKindOfFailureItsOwnCodeAndText) {
  struct Case {
    HttpResult answer;
    ErrorCode code;
    std::vector<std::string> says;
  };
  HttpResult unreachable;
  unreachable.Outcome = HttpOutcome::hoUnreachable;
  unreachable.Detail = "Failed to connect to apy.test port 2737: Connection refused";
  HttpResult timedOut;
  timedOut.Outcome = HttpOutcome::hoTimedOut;
  timedOut.Detail = "Operation timed out after 60000 milliseconds";
  HttpResult broken;
  broken.Outcome = HttpOutcome::hoBroken;
  broken.Detail = "Empty reply from server";
  HttpResult tooLarge;
  tooLarge.Outcome = HttpOutcome::hoTooLarge;
  const std::vector<Case> cases = {
      {unreachable,
       ErrorCode::kServerUnreachable,
       {"Cannot reach the translation server http://apy.test:2737", "Connection refused"}},
      {timedOut,
       ErrorCode::kServerTimedOut,
       {"http://apy.test:2737 did not answer POST /translate", "within 60000 ms",
        "ZTA_SERVER_TIMEOUT_MS"}},
      {broken, ErrorCode::kServerUnreachable, {"broke during", "Empty reply from server"}},
      {tooLarge, ErrorCode::kServerBadAnswer, {"with more than"}},
      {answered(200, "<html>Welcome to nginx</html>"),
       ErrorCode::kServerBadAnswer,
       {"with no translation (not JSON)", "\"<html>Welcome to nginx</html>\""}},
      {answered(200, R"({"responseData": {}})"),
       ErrorCode::kServerBadAnswer,
       {"no translatedText"}},
      {answered(200, R"({"responseData": {"translatedText": "a\u0000b"}})"),
       ErrorCode::kServerBadAnswer,
       {"translatedText holds a NUL character"}},
      {answered(404, "<html><title>404: Not Found</title></html>"),
       ErrorCode::kServerRefused,
       {"with HTTP 404 and a body that is no APY error answer", "404: Not Found"}},
      {answered(502, ""), ErrorCode::kServerRefused, {"with HTTP 502"}},
  };
  // The server is named with a user name and password: they go with every
  // request, and no text shows them.
  LibrarySettings settings = serverSettings(script_, false, kServerWithUser);
  settings.serverLimits.WaitForPausedServer = std::chrono::milliseconds(0);  // no text waits
  TranslationLibrary library(settings);
  for (const Case& failure : cases) {
    script_->answer = [&failure](const Request& request) {
      return request.method == "GET" ? apyLike(request) : failure.answer;
    };
    const CallResult result = test::translate(library, "en", "es", "Hello");
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.code, static_cast<uint32_t>(failure.code)) << result.message;
    for (const std::string& part : failure.says) {
      EXPECT_NE(result.message.find(part), std::string::npos) << result.message;
    }
    for (unsigned char c : result.message) EXPECT_TRUE(c >= 0x20 && c < 0x7F) << result.message;
    EXPECT_EQ(result.message.find("secret"), std::string::npos) << result.message;
  }
  // Each failure was its own request; the next one works again.
  script_->answer = apyLike;
  const CallResult next = test::translate(library, "en", "es", "Hello");
  ASSERT_TRUE(next.ok) << next.message;
  EXPECT_EQ(next.text, "HELLO");
  EXPECT_EQ(script_->posts().size(), cases.size() + 1);
  EXPECT_EQ(script_->posts().back().url, std::string(kServerWithUser) + "/translate");
}

TEST_F(ServerMode, HandsOverTheTextsOfABatchDoneBeforeTheServerBroke) {
  // The connection breaks on the last piece of a long line: the texts
  // before it keep their translations, the long one (half answered) and
  // those after it have none.
  const std::string longLine = test::longEnglishLine(7000) + " BREAK here.";
  script_->answer = [](const Request& request) {
    if (request.method == "GET" || request.body.find("BREAK") == std::string::npos) {
      return apyLike(request);
    }
    HttpResult broken;
    broken.Outcome = HttpOutcome::hoBroken;
    broken.Detail = "Connection reset by peer";
    return broken;
  };
  const test::BatchResult batch =
      test::translateBatch(library_, "en", "es", {"one", " ", "two", longLine, "five"});
  EXPECT_FALSE(batch.ok);
  EXPECT_EQ(batch.code, static_cast<uint32_t>(ErrorCode::kServerUnreachable)) << batch.message;
  EXPECT_GE(script_->posts().size(), 4u);  // the long line's first pieces were answered
  const std::vector<std::pair<uint32_t, std::string>> done = {{0, "ONE"}, {0, " "}, {0, "TWO"}};
  EXPECT_EQ(batch.records, done);
}

// A batch's lines go packed, each in a numbered block of its own; the
// answer is taken apart by the numbers. One that cannot be (a line
// missing, two run together, a word outside its block, an entity it did
// not send, no blocks at all) sends those lines one by one, each still in
// its place.
TEST_F(ServerMode, PacksTheLinesOfABatchAndSendsThemOneByOneWhenTheAnswerFallsApart) {
  const std::vector<std::string> texts = {"one", "  two\t", "Tom & Jerry", "three", "four"};
  const std::vector<std::pair<uint32_t, std::string>> expected = {
      {0, "ONE"}, {0, "  TWO\t"}, {0, "TOM & JERRY"}, {0, "THREE"}, {0, "FOUR"}};
  const std::vector<std::pair<const char*, std::function<std::string(const std::string&)>>>
      damages = {
          {"as it came", nullptr},
          {"a line missing",
           [](const std::string& answer) {
             return std::regex_replace(answer, std::regex("<p id=\"line1\">[A-Z]*</p>"), "");
           }},
          {"two lines run together",
           [](const std::string& answer) {
             return std::regex_replace(answer, std::regex("</p>\n<p>.</p>\n<p id=\"line1\">"), " ");
           }},
          {"a word outside its block",
           [](const std::string& answer) {
             return std::regex_replace(answer, std::regex("([A-Z]+)</p>\n<p>.</p>$"),
                                       "</p>\n<p>. $1</p>");
           }},
          {"an entity it did not send",
           [](const std::string& answer) {
             return std::regex_replace(answer, std::regex("&amp;"), "&#38;");
           }},
          {"no blocks", [](const std::string&) { return std::string("UNO DOS"); }},
      };
  for (const auto& [name, damage] : damages) {
    auto script = std::make_shared<Script>();
    script->answer = [damage = damage](const Request& request) {
      HttpResult result = apyLike(request);
      if (!damage || formFields(request.body)["format"] != "html") return result;
      nlohmann::json body = nlohmann::json::parse(result.Body);
      body["responseData"]["translatedText"] =
          damage(body["responseData"]["translatedText"].get<std::string>());
      result.Body = body.dump();
      return result;
    };
    TranslationLibrary library(serverSettings(script));
    const test::BatchResult batch = test::translateBatch(library, "en", "es", texts);
    ASSERT_TRUE(batch.ok) << name << ": " << batch.message;
    EXPECT_EQ(batch.records, expected) << name;
    // One pack, its "&" written as an entity and read back; or each
    // packed line again.
    EXPECT_EQ(script->posts().size(), damage ? 6u : 1u) << name;
  }
}

TEST_F(ServerMode, PausesAServerAfterThreeFailuresOfOneKindInARowThenTriesAgain) {
  LibrarySettings settings = serverSettings(script_);
  settings.serverLimits.PauseAfterFailures = std::chrono::milliseconds(300);
  settings.serverLimits.WaitForPausedServer = std::chrono::milliseconds(0);  // texts never wait
  TranslationLibrary library(settings);
  HttpOutcome next = HttpOutcome::hoAnswered;
  script_->answer = [&next](const Request& request) {
    if (request.method == "GET" || next == HttpOutcome::hoAnswered) return apyLike(request);
    HttpResult failure;
    failure.Outcome = next;
    failure.Detail = next == HttpOutcome::hoTimedOut ? "Operation timed out" : "Connection refused";
    return failure;
  };
  // A success or a failure of another kind in between starts the count
  // again; the third timeout in a row is still sent.
  using O = HttpOutcome;
  int line = 0;
  for (O outcome : {O::hoTimedOut, O::hoTimedOut, O::hoAnswered, O::hoTimedOut, O::hoTimedOut,
                    O::hoUnreachable, O::hoTimedOut, O::hoTimedOut, O::hoTimedOut}) {
    next = outcome;
    EXPECT_EQ(test::translate(library, "en", "es", "line " + std::to_string(++line)).ok,
              outcome == O::hoAnswered)
        << line;
  }
  EXPECT_EQ(script_->posts().size(), 9u);
  // The following texts fail at once, with the code of that kind.
  const CallResult paused = test::translate(library, "en", "es", "line 10");
  EXPECT_EQ(paused.code, static_cast<uint32_t>(ErrorCode::kServerTimedOut));
  for (const std::string part :
       {"Not sent: the translation server http://apy.test:2737 failed 3 requests in a row",
        "ZTA_SERVER_PAUSE_MS", "the last failure: The translation server", "Operation timed out"}) {
    EXPECT_NE(paused.message.find(part), std::string::npos) << paused.message;
  }
  EXPECT_FALSE(test::translate(library, "en", "es", "line 11").ok);
  EXPECT_EQ(script_->posts().size(), 9u);
  // After the pause the server is asked again.
  std::this_thread::sleep_for(std::chrono::milliseconds(350));
  next = O::hoAnswered;
  EXPECT_EQ(test::translate(library, "en", "es", "line 12").text, "LINE 12");
  EXPECT_EQ(script_->posts().size(), 10u);
}

TEST_F(ServerMode, LetsTextsWaitForAPausedServerWhileItsFailuresAreRecent) {
  LibrarySettings settings = serverSettings(script_);
  settings.serverLimits.PauseAfterFailures = std::chrono::milliseconds(100);
  settings.serverLimits.WaitForPausedServer = std::chrono::milliseconds(350);
  TranslationLibrary library(settings);
  ASSERT_TRUE(test::translate(library, "en", "es", "before").ok);  // the pairs are known
  bool down = true;
  script_->answer = [&down](const Request& request) {
    if (!down) return apyLike(request);
    HttpResult refused;
    refused.Detail = "Connection refused";
    return refused;
  };
  // Three failed readings of the pairs pause the server; it is back at once.
  char buffer[4096];
  for (int reading = 0; reading < 3; ++reading) {
    EXPECT_FALSE(library.languageList("en", buffer, sizeof buffer));
  }
  down = false;
  // A batch that meets the pause waits for it to end: no text fails.
  std::vector<std::string> texts;
  std::vector<std::pair<uint32_t, std::string>> expected;
  for (int line = 0; line < 12; ++line) {
    texts.push_back("line " + std::to_string(line));
    expected.emplace_back(0, "LINE " + std::to_string(line));
  }
  const test::BatchResult batch = test::translateBatch(library, "en", "es", texts);
  ASSERT_TRUE(batch.ok) << batch.message;
  EXPECT_EQ(batch.records, expected);

  // Down for a moment: a text whose own request finds the server down is
  // sent again, and comes back translated.
  int refusals = 2;
  script_->answer = [&refusals](const Request& request) {
    if (request.method != "POST" || refusals == 0) return apyLike(request);
    --refusals;
    HttpResult refused;
    refused.Detail = "Connection refused";
    return refused;
  };
  const CallResult blip = test::translate(library, "en", "es", "blip");
  EXPECT_EQ(blip.text, "BLIP") << blip.message;
  EXPECT_EQ(refusals, 0);

  // Down for good: the text is sent again, through the pauses, while the
  // failures in a row began less than the limit before; after that it
  // fails, and the texts after it fail at once, naming the limit.
  script_->answer = [](const Request&) {
    HttpResult refused;
    refused.Detail = "Connection refused";
    return refused;
  };
  const std::size_t before = script_->posts().size();
  const CallResult first = test::translate(library, "en", "es", "first");
  EXPECT_EQ(first.code, static_cast<uint32_t>(ErrorCode::kServerUnreachable)) << first.message;
  const std::size_t sent = script_->posts().size() - before;
  EXPECT_GE(sent, 4u);  // sent again after a pause
  EXPECT_LE(sent, 7u);  // but only within the limit
  const CallResult later = test::translate(library, "en", "es", "later");
  EXPECT_EQ(script_->posts().size() - before, sent);
  for (const std::string part :
       {"Not sent: the translation server http://apy.test:2737 failed",
        "longer than a line waits for it (350 ms, ZTA_SERVER_WAIT_MS)", "Connection refused"}) {
    EXPECT_NE(later.message.find(part), std::string::npos) << later.message;
  }
}

TEST_F(ServerMode, SendsARequestAgainWhenTheProcessWasStoppedPastItsTimeLimit) {
  LibrarySettings settings = serverSettings(script_);
  settings.serverLimits.TotalTimeout = std::chrono::milliseconds(50);
  settings.serverLimits.WaitForPausedServer = std::chrono::milliseconds(0);  // no text waits
  TranslationLibrary library(settings);
  // The transport comes back from the first request long after its time
  // limit, as libcurl does when the process was stopped (SIGSTOP) meanwhile:
  // that time was not the server's.
  std::chrono::milliseconds late(400);
  bool first = true;
  script_->answer = [&](const Request& request) {
    if (request.method == "GET") return apyLike(request);
    if (!first) return apyLike(request);
    first = false;
    std::this_thread::sleep_for(late);
    HttpResult timedOut;
    timedOut.Outcome = HttpOutcome::hoTimedOut;
    timedOut.Detail = "Operation timed out";
    return timedOut;
  };
  CallResult result = test::translate(library, "en", "es", "Hello");
  ASSERT_TRUE(result.ok) << result.message;
  EXPECT_EQ(result.text, "HELLO");
  EXPECT_EQ(script_->posts().size(), 2u);
  // A time limit that ran out when it was due is the server's.
  first = true;
  late = std::chrono::milliseconds(50);
  result = test::translate(library, "en", "es", "Hello again");
  EXPECT_EQ(result.code, static_cast<uint32_t>(ErrorCode::kServerTimedOut)) << result.message;
  EXPECT_EQ(script_->posts().size(), 3u);
}

TEST_F(ServerMode, KeepsErrorTextsAscii) {
  script_->answer = [](const Request& request) {
    if (request.method == "GET") return apyLike(request);
    return answered(400, "{\"message\": \"Petici\xC3\xB3n incorrecta\"}");
  };
  const CallResult result = test::translate(library_, "en", "es", "Hello");
  EXPECT_NE(result.message.find("(Petici??n incorrecta)"), std::string::npos) << result.message;
}

TEST_F(ServerMode, ListsTheServersLanguagesAsTheLocalModeListsItsOwn) {
  EXPECT_EQ(listLanguages(), "en English\r\nes Spanish");
  EXPECT_EQ(listLanguages(), "en English\r\nes Spanish");
  EXPECT_EQ(script_->gets(), 2u);  // the list is always read anew, as local mode rescans

  script_->answer = [](const Request&) {
    return answered(200, R"({"responseData": [], "responseStatus": 200})");
  };
  EXPECT_EQ(listLanguages(), "failed");
  EXPECT_EQ(library_.lastErrorCode(), static_cast<uint32_t>(ErrorCode::kEngineUnavailable));

  script_->answer = [](const Request&) { return answered(200, R"({"responseData": "none"})"); };
  EXPECT_EQ(listLanguages(), "failed");
  EXPECT_EQ(library_.lastErrorCode(), static_cast<uint32_t>(ErrorCode::kServerBadAnswer));

  script_->answer = [](const Request&) {
    HttpResult refused;
    refused.Detail = "Connection refused";
    return refused;
  };
  EXPECT_EQ(listLanguages(), "failed");
  EXPECT_EQ(library_.lastErrorCode(), static_cast<uint32_t>(ErrorCode::kServerUnreachable));
}

// Two servers: a.test has English-Spanish only and stops answering after
// its fifth translation (the connection of that one is reset) until it is
// revived; b.test answers as apyLike. failOnA, when set, is A's answer to
// every translation instead.
TEST(ServerPool, SpreadsTextsOverTheServersWithThePairAndSendsAFailedOneToAnother) {
  constexpr const char* kServerA = "http://a.test:2737";
  constexpr const char* kServerB = "http://b.test:2737";
  auto script = std::make_shared<Script>();
  int postsToA = 0;
  int postsToB = 0;
  bool aDown = false;
  std::optional<HttpResult> failOnA;
  script->answer = [&](const Request& request) {
    const bool toA = request.url.rfind(kServerA, 0) == 0;
    if (request.method == "POST") ++(toA ? postsToA : postsToB);
    if (toA && postsToA == 5 && !failOnA && request.method == "POST") {
      aDown = true;
      HttpResult broken;
      broken.Outcome = HttpOutcome::hoBroken;
      broken.Detail = "Connection reset by peer";
      return broken;
    }
    if (toA && aDown) {
      HttpResult refused;
      refused.Detail = "Connection refused";
      return refused;
    }
    if (toA && request.method == "GET") {
      return answered(200, R"({"responseData": [{"sourceLanguage": "eng", "targetLanguage": )"
                           R"("spa"}], "responseStatus": 200})");
    }
    if (toA && failOnA) return *failOnA;
    Request same = request;
    same.url = kServer + request.url.substr(std::string(kServerA).size());
    return apyLike(same);
  };
  LibrarySettings settings =
      serverSettings(script, false, std::string(kServerA) + ", " + kServerB + " ");
  settings.serverLimits.PauseAfterFailures = std::chrono::milliseconds(500);
  TranslationLibrary library(settings);
  // The fake answers in microseconds, so which server a worker picks would
  // follow the scheduler; B holds its first batch's texts until A has taken
  // its five, as a busy server would.
  bool holdB = true;
  script->beforeAnswer = [&](const Request& request) {
    if (request.url.rfind(kServerB, 0) != 0 || request.method != "POST") return;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
      {
        std::lock_guard<std::mutex> lock(script->mutex);
        if (!holdB || postsToA >= 5) return;
      }
      if (std::chrono::steady_clock::now() > giveUp) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  };

  std::vector<std::string> texts;
  std::vector<std::pair<uint32_t, std::string>> expected;
  for (int line = 0; line < 60; ++line) {  // each alone: a line break keeps a text out of packs
    texts.push_back("line\n" + std::to_string(line));
    expected.emplace_back(0, "LINE\n" + std::to_string(line));
  }
  const test::BatchResult batch = test::translateBatch(library, "en", "es", texts);
  ASSERT_TRUE(batch.ok) << batch.message;
  EXPECT_EQ(batch.records, expected);
  EXPECT_GE(postsToA, 5);  // both servers took texts before A stopped
  EXPECT_GE(postsToB, 55);
  holdB = false;
  // A is paused after three refusals in a row, for all its connections at
  // once; single texts go to B.
  for (int line = 0; line < 6; ++line) {
    const CallResult alone = test::translate(library, "en", "es", "alone " + std::to_string(line));
    EXPECT_TRUE(alone.ok) << alone.message;
  }
  EXPECT_LE(postsToA, 5 + 3 + 3);  // at most three more were on their way

  // Spanish-English is on B only; the pairs are those of both, A's kept
  // while it does not answer.
  const int aBefore = postsToA;
  const test::BatchResult fromSpanish = test::translateBatch(library, "es", "en", texts);
  ASSERT_TRUE(fromSpanish.ok) << fromSpanish.message;
  EXPECT_EQ(fromSpanish.records, expected);
  EXPECT_EQ(postsToA, aBefore);
  const CallResult missing = test::translate(library, "en", "de", "Hello");
  EXPECT_EQ(missing.message,
            "The translation servers http://a.test:2737, http://b.test:2737 have no pair from en "
            "into de; their pairs: en-es, es-en, es-en_US");
  // Back after its pause, A takes texts again.
  aDown = false;
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  ASSERT_TRUE(test::translateBatch(library, "en", "es", texts).ok);
  EXPECT_GT(postsToA, aBefore);

  // A 5xx or 429 of A is the server's: the text goes to B. Any other
  // status is about the request: it fails, naming A, without going to B.
  TranslationLibrary fresh(serverSettings(script, false, std::string(kServerA) + "," + kServerB));
  for (const long status : {503L, 429L, 400L}) {
    failOnA = answered(status, "");
    postsToA = 0;
    std::vector<std::string> failures;
    for (int line = 0; line < 2; ++line) {  // the pick alternates: one of them starts on A
      const CallResult result =
          test::translate(fresh, "en", "es", std::to_string(status) + " " + std::to_string(line));
      if (!result.ok) failures.push_back(result.message);
    }
    EXPECT_EQ(postsToA, 1) << status;
    if (status != 400) {
      EXPECT_TRUE(failures.empty()) << status << ": " << failures.front();
    } else {
      ASSERT_EQ(failures.size(), 1u);
      EXPECT_EQ(failures.front(),
                "The translation server http://a.test:2737 answered POST /translate for eng|spa "
                "with HTTP 400");
    }
  }
  // So does a packed request: its lines go to B together.
  failOnA = answered(503, "");
  TranslationLibrary packing(serverSettings(script, false, std::string(kServerA) + "," + kServerB));
  postsToA = 0;
  postsToB = 0;
  const test::BatchResult packed = test::translateBatch(packing, "en", "es", {"one", "two"});
  ASSERT_TRUE(packed.ok) << packed.message;
  EXPECT_EQ(packed.records,
            (std::vector<std::pair<uint32_t, std::string>>{{0, "ONE"}, {0, "TWO"}}));
  EXPECT_EQ(postsToA, 1);
  EXPECT_EQ(postsToB, 1);
}

TEST(ServerAddress, IsNormalisedOrRefusedBeforeAnythingIsSent) {
  EXPECT_EQ(normalisedServerUrl("http://translate.example:2737"), "http://translate.example:2737");
  EXPECT_EQ(normalisedServerUrl("HTTPS://host/apy//"), "HTTPS://host/apy");
  EXPECT_EQ(normalisedServerUrl("http://user:secret@host:2737/"), "http://user:secret@host:2737");
  EXPECT_EQ(normalisedServerUrl("http://u:p@[::1]:2737/"), "http://u:p@[::1]:2737");
  const std::vector<std::string> list = {"http://a:1", "http://b:2/", "https://c"};
  EXPECT_EQ(splitServerList(" http://a:1,http://b:2/ \t https://c ,"), list);
  // A query or fragment would swallow the path of every request.
  for (const char* bad :
       {"", "translate.example:2737", "ftp://host", "http://", "http:///", "http://user:secret@/",
        "http://host:2737/?x=1", "http://host#top", "http://host/apy?key=1",
        "http://user:pass/word@host", "http://alice:S3cr3tPW", "http://[::1]:pw"}) {
    EXPECT_EQ(normalisedServerUrl(bad), "") << bad;
  }
  const struct {
    const char* address;
    const char* says;
  } refused[] = {
      {"ftp://user:secret@translate.example",
       "ZTA_SERVER=\"ftp://translate.example\" is not the http:// or https:// address of a "
       "translation server"},
      {"http://user:secret@host:2737/?x=1",
       "ZTA_SERVER=\"http://host:2737/?x=1\" holds a query, a fragment or an \"@\" after the "
       "host; give the server's address alone, such as http://translate.example:2737 (with the "
       "server's path, if it has one), and write a \"/\", \"?\", \"#\" or \"@\" in a user name "
       "or password as %2F, %3F, %23 or %40"},
      // A password without its "@" and host, or one before "@" without a
      // scheme, is never shown, in any spelling.
      {"http://alice:S3cr3tPW",
       "ZTA_SERVER=\"http://alice:***\" has no port number after the host's \":\"; a user "
       "name and password go before the host, as in "
       "http://user:password@translate.example:2737"},
      {"HTTPS://alice:S3cr3tPW/with/slash",
       "ZTA_SERVER=\"HTTPS://alice:***\" has no port number after the host's \":\"; a user "
       "name and password go before the host, as in "
       "http://user:password@translate.example:2737"},
      {"alice:S3cr3tPW",
       "ZTA_SERVER=\"alice:***\" is not the http:// or https:// address of a translation "
       "server"},
      {"alice:S3cr3tPW@[::1]:2737",
       "ZTA_SERVER=\"[::1]:2737\" is not the http:// or https:// address of a translation "
       "server"},
      {"ftp://alice:S3cr%40tPW@[::1]:pw",
       "ZTA_SERVER=\"ftp://[::1]:***\" is not the http:// or https:// address of a "
       "translation server"},
      {"http://a.test:2737, ftp://b.test",
       "ZTA_SERVER=\"ftp://b.test\" is not the http:// or "
       "https:// address of a translation server"}};
  for (const auto& address : refused) {
    auto script = std::make_shared<Script>();
    TranslationLibrary library(serverSettings(script, false, address.address));
    const CallResult result = test::translate(library, "en", "es", "Hello");
    EXPECT_EQ(result.code, static_cast<uint32_t>(ErrorCode::kServerUnreachable));
    EXPECT_EQ(result.message, address.says);
    EXPECT_EQ(script->transportsMade, 0);
  }
}

// A build without local chains (Windows): without a server every call
// fails, before anything else is looked at, with a text that says how to
// name one; with a server the calls work.
TEST(ServerOnlyBuild, FailsEveryCallWithoutAServerAndSaysHowToSetIt) {
  auto script = std::make_shared<Script>();
  LibrarySettings settings = serverSettings(script, false, "");
  settings.localPipelines = false;
  TranslationLibrary library(settings);
  char buffer[4096];
  const std::vector<std::function<bool()>> calls = {
      [&] { return library.translate("en", "en", "es", "Hello", buffer, sizeof buffer); },
      [&] { return library.translate("en", "en", "en", "Hello", buffer, sizeof buffer); },
      [&] {
        const char* texts[] = {"Hello"};
        return library.translateBatch("en", "en", "es", 1, texts, buffer, sizeof buffer);
      },
      [&] { return library.languageList("en", buffer, sizeof buffer); },
      [&] { return library.toPostText("a b", buffer, sizeof buffer); },
      [&] { return library.fromPostText("a+b", buffer, sizeof buffer); }};
  for (std::size_t i = 0; i < calls.size(); ++i) {
    EXPECT_FALSE(calls[i]()) << i;
    EXPECT_EQ(library.lastErrorCode(), static_cast<uint32_t>(ErrorCode::kEngineUnavailable)) << i;
  }
  ASSERT_TRUE(library.errorText(library.lastErrorCode(), buffer, sizeof buffer));
  EXPECT_NE(std::string(buffer).find("ZTA_SERVER names none. Set the environment variable "
                                     "ZTA_SERVER to the server's address"),
            std::string::npos)
      << buffer;
  EXPECT_NE(std::string(buffer).find("\"set ZTA_SERVER=http://host:2737\""), std::string::npos);
  EXPECT_EQ(script->transportsMade, 0);

  settings.serverUrl = kServer;
  TranslationLibrary withServer(settings);
  EXPECT_TRUE(test::translate(withServer, "en", "es", "Hello").ok);
  EXPECT_EQ(test::translate(withServer, "en", "en", "Hello").text, "Hello");
}

using test::ScopedEnvironment;

TEST(ServerSettings, ComeFromTheEnvironmentWithDefaults) {
  {
    ScopedEnvironment server("ZTA_SERVER", nullptr);
    ScopedEnvironment connect("ZTA_SERVER_CONNECT_TIMEOUT_MS", nullptr);
    ScopedEnvironment total("ZTA_SERVER_TIMEOUT_MS", nullptr);
    ScopedEnvironment pause("ZTA_SERVER_PAUSE_MS", nullptr);
    const LibrarySettings settings = LibrarySettings::fromEnvironment();
    EXPECT_EQ(settings.serverUrl, "");
    EXPECT_EQ(settings.serverLimits.ConnectTimeout.count(), 5000);
    EXPECT_EQ(settings.serverLimits.TotalTimeout.count(), 60000);
    EXPECT_EQ(settings.serverLimits.PauseAfterFailures.count(), 30000);
  }
  {
    ScopedEnvironment server("ZTA_SERVER", "http://translate.example:2737");
    ScopedEnvironment connect("ZTA_SERVER_CONNECT_TIMEOUT_MS", "250");
    ScopedEnvironment total("ZTA_SERVER_TIMEOUT_MS", "9000");
    ScopedEnvironment pause("ZTA_SERVER_PAUSE_MS", "700");
    ScopedEnvironment marks("ZTA_MARK_UNKNOWN", "1");
    const LibrarySettings settings = LibrarySettings::fromEnvironment();
    EXPECT_EQ(settings.serverUrl, "http://translate.example:2737");
    EXPECT_EQ(settings.serverLimits.ConnectTimeout.count(), 250);
    EXPECT_EQ(settings.serverLimits.TotalTimeout.count(), 9000);
    EXPECT_EQ(settings.serverLimits.PauseAfterFailures.count(), 700);
    EXPECT_TRUE(settings.markUnknownWords);
  }
  for (const char* bad : {"0", "-5", "fast", "10s", ""}) {
    ScopedEnvironment total("ZTA_SERVER_TIMEOUT_MS", bad);
    EXPECT_EQ(LibrarySettings::fromEnvironment().serverLimits.TotalTimeout.count(), 60000) << bad;
  }
  // Every number is held within its range: a deadline that far off would
  // overflow, failing at once or never pausing the server.
  const struct {
    const char* name;
    const char* value;
    std::function<long long(const LibrarySettings&)> read;
    long long expected;
  } clamped[] = {
      {"ZTA_TIMEOUT_MS", "9223372036854775807", [](auto& s) { return s.baseTimeout.count(); },
       3600000},
      {"ZTA_SERVER_CONNECT_TIMEOUT_MS", "99999999999999999999",
       [](auto& s) { return s.serverLimits.ConnectTimeout.count(); }, 3600000},
      {"ZTA_SERVER_TIMEOUT_MS", "9223372036854775807",
       [](auto& s) { return s.serverLimits.TotalTimeout.count(); }, 3600000},
      {"ZTA_SERVER_PAUSE_MS", "9223372036854775807",
       [](auto& s) { return s.serverLimits.PauseAfterFailures.count(); }, 86400000},
      {"ZTA_SERVER_WAIT_MS", "9223372036854775807",
       [](auto& s) { return s.serverLimits.WaitForPausedServer.count(); }, 86400000},
      {"ZTA_SERVER_REQUESTS", "1000",
       [](auto& s) { return static_cast<long long>(s.serverRequests); }, 64},
      {"ZTA_CHAINS", "64", [](auto& s) { return static_cast<long long>(s.chains); },
       static_cast<long long>(processorsAvailable())},
      {"ZTA_CHAINS", "1", [](auto& s) { return static_cast<long long>(s.chains); }, 1},
  };
  for (const auto& setting : clamped) {
    ScopedEnvironment variable(setting.name, setting.value);
    EXPECT_EQ(setting.read(LibrarySettings::fromEnvironment()), setting.expected)
        << setting.name << "=" << setting.value;
  }
}

TEST(ServerSettings, ReachTheTransport) {
  auto script = std::make_shared<Script>();
  LibrarySettings settings = serverSettings(script);
  settings.serverLimits.ConnectTimeout = std::chrono::milliseconds(123);
  settings.serverLimits.TotalTimeout = std::chrono::milliseconds(4567);
  TranslationLibrary library(settings);
  ASSERT_TRUE(test::translate(library, "en", "es", "Hello").ok);
  EXPECT_EQ(script->limits.ConnectTimeout.count(), 123);
  EXPECT_EQ(script->limits.TotalTimeout.count(), 4567);
}

}  // namespace
}  // namespace zta
