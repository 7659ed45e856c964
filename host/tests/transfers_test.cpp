/*
 * Runs the upload, download and open-link commands through the catalogue against a local HTTP
 * server and checks the reply, the request sent and the file written. The save dialog and the link
 * opener are replaced by callbacks in the host context that record their input and answer from the
 * fixture's fields. Tests set those fields and the server's status before a call, then read the
 * recorded names, links and requests. An empty record shows that a refusal came before that step
 * was reached.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "bridge/host_context.h"
#include "test_http_server.h"
#include "transfer/http_client.h"

namespace vesmoro::bridge {
// Declared outside the unnamed namespace on purpose: inside it, this would name a different
// function with internal linkage, and the link would fail.
void register_transfers(Catalogue&, HostContext&);

namespace {

// The real transfer commands with fakes for the dialog and the opener; the
// catalogue runs async handlers inline so each call completes in the test.
class TransfersTest : public ::testing::Test {
 protected:
  TransfersTest() : catalogue_(main_window_permissions(), [](std::function<void()> task) { task(); }) {
    // Two levels of optional: an empty outer one means the dialog could not be shown, an empty
    // inner one that the user cancelled. Returning dialog_answer_ fills the outer level even when
    // it holds no path.
    context_.transfers.ask_save_path = [this](const std::string& suggested) -> std::optional<std::optional<std::string>> {
      suggested_names_.push_back(suggested);
      if (!dialog_works_) return std::nullopt;
      return dialog_answer_;
    };
    // Records the link before answering, so an attempt that fails is seen too.
    context_.transfers.open_url = [this](const std::string& url) {
      opened_.push_back(url);
      return opener_works_;
    };
    register_transfers(catalogue_, context_);
  }

  Outcome call(const std::string& name, const Json& args) {
    Outcome result{false, "no reply"};
    catalogue_.dispatch({"vesmoro-app://app", true}, name, args, [&](Outcome o) { result = std::move(o); });
    return result;
  }

  Json upload_args(const Json& fields, const std::string& file = "abc") {
    // unsigned char matters here: byte 0xFF must become 255, since a negative number is refused by
    // the argument check.
    Json bytes = Json::array();
    for (unsigned char c : file) bytes.push_back(static_cast<int>(c));
    return {{"url", server_.url("/bucket").toStdString()}, {"fields", fields}, {"fileName", "kedi \"1\".png"}, {"fileBytes", bytes}};
  }

  testing::TestHttpServer server_;
  HostContext context_;
  // Declared after context_, with which its handlers are registered, and therefore destroyed
  // before it.
  Catalogue catalogue_;
  std::vector<std::string> suggested_names_;
  std::vector<std::string> opened_;
  bool dialog_works_ = true;
  std::optional<std::string> dialog_answer_;
  bool opener_works_ = true;
};

// Lists the names of the form parts in the order they stand in the body. File bytes that are not
// UTF-8 turn into replacement characters, which leaves the ASCII headers searched here intact.
QStringList part_names(const QByteArray& body) {
  QStringList names;
  QRegularExpression re("Content-Disposition: form-data; name=\"([^\"]*)\"");
  for (auto it = re.globalMatch(QString::fromUtf8(body)); it.hasNext();) names << it.next().captured(1);
  return names;
}

TEST_F(TransfersTest, UploadSendsFieldsInOrderThenTheFileLast) {
  // Two keys differ in case alone and both must be sent. The order is not alphabetical, so a JSON
  // type that sorts its keys would fail the comparison of part names.
  Json fields = Json::parse(R"({"key":"u/1/kedi.png","Content-Type":"image/png","policy":"cG9s","content-type":"text/plain","x-amz-signature":"s"})");
  // The explicit length 3 keeps the leading NUL from ending the string at once.
  Outcome outcome = call("upload_presigned_post", upload_args(fields, std::string("\x00\xFFz", 3)));
  ASSERT_TRUE(outcome.ok) << outcome.value.dump();
  EXPECT_TRUE(outcome.value.is_null());
  ASSERT_EQ(server_.requests.size(), 1);
  const auto& request = server_.requests.front();
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.path, "/bucket");
  EXPECT_TRUE(request.headers.contains("multipart/form-data; boundary="));
  // The file has to come last in a presigned POST, because S3 ignores the fields that follow it.
  EXPECT_EQ(part_names(request.body),
            (QStringList{"key", "Content-Type", "policy", "content-type", "x-amz-signature", "file"}));
  // The file part: the exact-case Content-Type wins, the name's quotes are escaped, the bytes are intact.
  qsizetype file_part = request.body.indexOf("name=\"file\"");
  QByteArray tail = request.body.mid(file_part);
  EXPECT_TRUE(tail.startsWith("name=\"file\"; filename=\"kedi %221%22.png\"\r\nContent-Type: image/png\r\n\r\n"))
      << tail.left(120).toStdString();
  // Eleven bytes: 4 for the blank line, 3 of file content, then 4 for the line break and the
  // dashes that open the boundary.
  EXPECT_TRUE(tail.contains(QByteArray("\r\n\r\n\x00\xFFz\r\n--", 11)));
}

TEST_F(TransfersTest, UploadEmptyFileSendsAnEmptyPart) {
  ASSERT_TRUE(call("upload_presigned_post", upload_args(Json::object(), "")).ok);
  ASSERT_EQ(server_.requests.size(), 1);
  EXPECT_EQ(part_names(server_.requests.front().body), QStringList{"file"});
  // Without a content-type field the file part has no Content-Type line. The first two line breaks
  // end the headers, and the third belongs to the boundary after the empty content.
  EXPECT_TRUE(server_.requests.front().body.contains("filename=\"kedi %221%22.png\"\r\n\r\n\r\n--"));
}

TEST_F(TransfersTest, UploadStatusTexts) {
  // 404 and 413 have texts of their own; the other statuses share one text that carries the
  // number.
  const std::pair<int, const char*> cases[] = {
      {404, "Dosya depolama alanı hazır değil."},
      {413, "Dosya boyutu izin verilen sınırı aşıyor."},
      {500, "Dosya yüklenemedi (500)."},
      {403, "Dosya yüklenemedi (403)."},
  };
  for (const auto& [status, text] : cases) {
    server_.status = status;
    Outcome outcome = call("upload_presigned_post", upload_args({{"key", "k"}}));
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.value, text) << status;
  }
}

TEST_F(TransfersTest, UploadRefusalsBeforeSending) {
  // The value is copied into the header of the file part, where a line break would start a further
  // header. Control characters and line breaks are therefore refused even inside a quoted
  // parameter.
  for (const char* type : {"not a type", "image/png\r\nX-Evil: 1", "text/plain; charset=\"utf-8\r\nX-Evil: 1\"",
                           "text/plain; a=\"\x01\""}) {
    EXPECT_EQ(call("upload_presigned_post", upload_args({{"content-type", type}})).value,
              "Dosya türü yükleme isteğine eklenemedi.")
        << type;
  }
  Json ftp = upload_args(Json::object());
  ftp["url"] = "ftp://example.com/x";
  EXPECT_EQ(call("upload_presigned_post", ftp).value, "Yalnızca http veya https yükleme bağlantıları desteklenir.");
  // With no colon there is no scheme, so this counts as an invalid link and not as an unsupported
  // one.
  ftp["url"] = "http//missing-colon";
  EXPECT_EQ(call("upload_presigned_post", ftp).value, "Geçersiz yükleme bağlantısı.");
  // Checked before the last call, which does get as far as connecting.
  EXPECT_TRUE(server_.requests.isEmpty());

  Json closed = upload_args(Json::object());
  // Nothing is expected to listen on port 1, so the connection fails and there is no HTTP status
  // to report.
  closed["url"] = "http://127.0.0.1:1/";
  EXPECT_EQ(call("upload_presigned_post", closed).value, "Dosya depolama servisine güvenli bağlantı kurulamadı.");
}

TEST_F(TransfersTest, DownloadWritesTheChosenFile) {
  QTemporaryDir dir;
  dialog_answer_ = dir.filePath("rapor.pdf").toStdString();
  // Ten bytes including a NUL, so content treated as text would come out short.
  server_.body = QByteArray("%PDF-1.7\x00\x01", 10);
  // Spaces and dots at the ends are trimmed and the characters : and ? become _, which gives the
  // suggested name rapor_v2_.pdf.
  Outcome outcome = call("download_attachment_to_path", {{"url", server_.url("/a/1").toStdString()}, {"fileName", "  ..rapor:v2?.pdf. "}});
  ASSERT_TRUE(outcome.ok) << outcome.value.dump();
  // The reply is the path chosen in the dialog, not the suggested name.
  EXPECT_EQ(outcome.value, *dialog_answer_);
  EXPECT_EQ(suggested_names_, std::vector<std::string>{"rapor_v2_.pdf"});
  QFile file(dir.filePath("rapor.pdf"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), server_.body);
}

TEST_F(TransfersTest, DownloadAnswered403LeavesNoFile) {
  QTemporaryDir dir;
  dialog_answer_ = dir.filePath("gizli.txt").toStdString();
  server_.status = 403;
  server_.body = "denied";
  Outcome outcome = call("download_attachment_to_path", {{"url", server_.url().toStdString()}, {"fileName", "gizli.txt"}});
  EXPECT_EQ(outcome.value, "Dosya indirilemedi.");
  EXPECT_EQ(server_.requests.size(), 1);  // the path was chosen, then the request failed
  // Hidden files are listed as well, so a leftover temporary file would also be found.
  EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(TransfersTest, DownloadCancelledOrRefusedFetchesNothing) {
  // Cancelling is a success with a null value, which keeps it apart from a dialog that fails to
  // open.
  dialog_answer_ = std::nullopt;
  Outcome cancelled = call("download_attachment_to_path", {{"url", server_.url().toStdString()}, {"fileName", "a.txt"}});
  EXPECT_TRUE(cancelled.ok);
  EXPECT_TRUE(cancelled.value.is_null());

  dialog_works_ = false;
  EXPECT_EQ(call("download_attachment_to_path", {{"url", server_.url().toStdString()}, {"fileName", "a"}}).value,
            "Kaydetme penceresi açılamadı.");

  // The two calls above did ask for a path, so their names must go before the list can prove
  // anything.
  suggested_names_.clear();
  EXPECT_EQ(call("download_attachment_to_path", {{"url", "ftp://example.com/a"}, {"fileName", "a"}}).value,
            "Yalnızca http veya https dosyaları indirilebilir.");
  EXPECT_TRUE(suggested_names_.empty()) << "no dialog before the URL is accepted";
  // Covers all three calls: cancelling, a failed dialog and a refused link each end before a
  // request is sent.
  EXPECT_TRUE(server_.requests.isEmpty());
}

TEST_F(TransfersTest, DownloadToUnwritablePathFails) {
  QTemporaryDir dir;
  // The parent folders do not exist, and the download does not create them.
  dialog_answer_ = dir.filePath("no/such/folder/a.txt").toStdString();
  EXPECT_EQ(call("download_attachment_to_path", {{"url", server_.url().toStdString()}, {"fileName", "a"}}).value,
            "Dosya diske yazılamadı.");
}

TEST_F(TransfersTest, OpenExternalUrlRefusesEverythingButWebLinks) {
  const char* kOnlyWeb = "Yalnızca http veya https bağlantıları açılabilir.";
  // URL parsing drops tabs and line breaks inside the text and white space in front of it, so
  // java\tscript: is read as javascript: and must be refused for its scheme. The last two entries
  // get the other text because one has no scheme and the other no host.
  const std::pair<std::string, const char*> refused[] = {
      {"javascript:alert(1)", kOnlyWeb},
      {"JAVASCRIPT:alert(1)", kOnlyWeb},
      {"JavaScript:alert(1)", kOnlyWeb},
      {"java\tscript:alert(1)", kOnlyWeb},
      {"jav\na\rscript:alert(1)", kOnlyWeb},
      {" \tjavascript:alert(1)", kOnlyWeb},
      {"file:///etc/passwd", kOnlyWeb},
      {"data:text/html,<script>alert(1)</script>", kOnlyWeb},
      {"smb://attacker/share", kOnlyWeb},
      {"not a link", "Geçersiz bağlantı."},
      {"https://", "Geçersiz bağlantı."},
  };
  for (const auto& [url, text] : refused) {
    Outcome outcome = call("open_external_url", {{"url", url}});
    EXPECT_FALSE(outcome.ok) << url;
    EXPECT_EQ(outcome.value, text) << url;
  }
  // These two end at the catalogue's argument check, before the command's own code.
  EXPECT_FALSE(call("open_external_url", {{"url", 5}}).ok);
  EXPECT_FALSE(call("open_external_url", Json::object()).ok);
  // gtest evaluates the streamed text only when the check fails, so front() is not called on an
  // empty list.
  EXPECT_TRUE(opened_.empty()) << opened_.front();
}

TEST_F(TransfersTest, OpenExternalUrlPassesTheNormalisedUrl) {
  EXPECT_TRUE(call("open_external_url", {{"url", "https://Example.com"}}).ok);
  EXPECT_TRUE(call("open_external_url", {{"url", "http://example.com/a b?q=ç"}}).ok);
  EXPECT_TRUE(call("open_external_url", {{"url", "https:/Example.com:443/a/../b/./c"}}).ok);
  // The opener gets the parsed form, not the text the page sent: host in lower case, default port
  // 443 dropped, /a/../b/./c folded to /b/c, an empty path turned into /, and the space and ç
  // percent-encoded as UTF-8.
  EXPECT_EQ(opened_, (std::vector<std::string>{"https://example.com/", "http://example.com/a%20b?q=%C3%A7",
                                               "https://example.com/b/c"}));
  opener_works_ = false;
  EXPECT_EQ(call("open_external_url", {{"url", "https://example.com"}}).value, "Varsayılan tarayıcı başlatılamadı.");
}

TEST(LocalDevCertificates, OnlyForLoopbackHttpsWhenSwitchedOn) {
  using transfer::build_local_aware_http_client;
  // Certificate errors are ignored when three conditions hold together: the switch is on, the
  // scheme is https and the host is loopback. Each of the false cases below lacks exactly one of
  // them.
  EXPECT_TRUE(build_local_aware_http_client(QUrl("https://localhost:8443/a"), true)->ignore_certificate_errors);
  EXPECT_TRUE(build_local_aware_http_client(QUrl("https://127.0.0.1/a"), true)->ignore_certificate_errors);
  EXPECT_FALSE(build_local_aware_http_client(QUrl("https://localhost/a"), false)->ignore_certificate_errors);
  EXPECT_FALSE(build_local_aware_http_client(QUrl("https://example.com/a"), true)->ignore_certificate_errors);
  EXPECT_FALSE(build_local_aware_http_client(QUrl("http://localhost/a"), true)->ignore_certificate_errors);
}

}  // namespace
}  // namespace vesmoro::bridge
