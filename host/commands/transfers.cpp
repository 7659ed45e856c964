// The transfer commands: save an attachment through the native save dialog,
// upload a file to object storage, open a link in the system browser. All
// three run on the pool and accept only http and https URLs.
#include <QRandomGenerator>
#include <QSaveFile>
#include <QUrl>
#include <variant>

#include "bridge/host_context.h"
#include "transfer/file_names.h"
#include "transfer/http_client.h"
#include "transfer/multipart.h"
#include "transfer/web_url.h"

namespace vesmoro::bridge {
namespace {

// Moves data between the page, the network and the disk for three commands, each of which first
// passes its URL through one shared check. That check yields either a usable address or the
// refusal text to show, worded for the command by the pair of messages here. Download then asks
// for a destination, fetches and writes; upload builds a multipart form and posts it; opening a
// link hands the address to a host callback. Every step that fails returns at once with its own
// message, so later steps can rely on the earlier ones.
struct UrlTexts {
  const char* invalid;
  const char* not_http;
};

// Both members describe the same checked address. Use these after the check, not the text from the
// page, so that what was checked is what is used.
struct AcceptedUrl {
  std::string href;  // the URL standard's written-back form: what is fetched or opened
  QUrl url;          // the same, for the network client
};

// The URL acceptance every transfer command starts with.
std::variant<AcceptedUrl, std::string> accept_url(const Json& value, const UrlTexts& texts) {
  auto checked = transfer::check_web_url(value.get<std::string>());
  // Tested first because it has its own message; each remaining verdict short of acceptance shares
  // the general one.
  if (checked.verdict == transfer::UrlVerdict::NotHttp) return std::string(texts.not_http);
  if (checked.verdict != transfer::UrlVerdict::Accepted) return std::string(texts.invalid);
  // The checked text is already in encoded form, so it is parsed as such; strict mode reports
  // malformed input as invalid where the tolerant mode would try to repair it.
  QUrl url = QUrl::fromEncoded(QByteArray::fromStdString(checked.href), QUrl::StrictMode);
  if (!url.isValid()) return std::string(texts.invalid);
  return AcceptedUrl{checked.href, url};
}

Outcome download(const TransferServices& services, const Json& args) {
  auto url = accept_url(args["url"], {"Geçersiz dosya bağlantısı.", "Yalnızca http veya https dosyaları indirilebilir."});
  // The variant holds a string only on refusal, so past this line std::get for the accepted URL
  // cannot throw.
  if (auto* refusal = std::get_if<std::string>(&url)) return Outcome::failure(*refusal);

  // The user picks the destination before any byte is fetched.
  auto choice = services.ask_save_path(transfer::sanitize_file_name(args["fileName"].get<std::string>()));
  // The answer has two levels: an empty outer value means the dialog failed, an empty inner one
  // means that no path was chosen.
  if (!choice) return Outcome::failure("Kaydetme penceresi açılamadı.");
  // Cancelling is not an error. The page gets null here and the saved path after a completed
  // download, and can tell the two apart.
  if (!*choice) return Outcome::success(nullptr);
  QString path = QString::fromStdString(**choice);

  auto client = transfer::build_local_aware_http_client(std::get<AcceptedUrl>(url).url, services.accept_local_dev_certificates);
  if (!client) return Outcome::failure("Yükleme istemcisi hazırlanamadı.");
  // The quit flag goes along so that a running transfer can notice the app closing.
  auto response = transfer::send_request(*client, std::get<AcceptedUrl>(url).url, "GET", QByteArray(), {}, services.quitting);
  if (!response.transport_ok || response.status < 200 || response.status > 299) {
    return Outcome::failure("Dosya indirilemedi.");
  }
  if (!response.body_ok) return Outcome::failure("Dosya verisi okunamadı.");

  // Written through a temporary file and renamed: a failed write leaves the
  // old file (or none) instead of a partial one.
  QSaveFile file(path);
  // The order is essential: open, write, then commit, which puts the new file in place. A short
  // write counts as failure, and leaving without a commit discards the temporary file.
  if (!file.open(QIODevice::WriteOnly) || file.write(response.body) != response.body.size() || !file.commit()) {
    return Outcome::failure("Dosya diske yazılamadı.");
  }
  return Outcome::success(path.toStdString());
}

Outcome upload(const TransferServices& services, const Json& args) {
  auto url = accept_url(args["url"], {"Geçersiz yükleme bağlantısı.", "Yalnızca http veya https yükleme bağlantıları desteklenir."});
  if (auto* refusal = std::get_if<std::string>(&url)) return Outcome::failure(*refusal);

  transfer::MultipartForm form;
  for (const auto& [key, value] : args["fields"].items()) form.fields.emplace_back(key, value.get<std::string>());
  form.file_name = args["fileName"].get<std::string>();
  // The type is taken from the form's own fields, so they must be filled in first. Having no type
  // is allowed; only one that is present and malformed stops the upload.
  form.file_content_type = transfer::file_content_type(form.fields);
  if (form.file_content_type && !transfer::is_valid_mime_type(*form.file_content_type)) {
    return Outcome::failure("Dosya türü yükleme isteğine eklenemedi.");
  }

  auto client = transfer::build_local_aware_http_client(std::get<AcceptedUrl>(url).url, services.accept_local_dev_certificates);
  if (!client) return Outcome::failure("Yükleme istemcisi hazırlanamadı.");
  // Two 64-bit random numbers in hex, up to 32 digits, make it practically impossible for the
  // boundary to occur inside the file. The same string must go into both the frame and the
  // Content-Type header, or the receiver cannot split the parts.
  std::string boundary = "vesmoro-" + QString::number(QRandomGenerator::system()->generate64(), 16).toStdString() +
                         QString::number(QRandomGenerator::system()->generate64(), 16).toStdString();
  auto frame = transfer::encode_multipart(form, boundary);
  // The page's bridge stages the bytes as binary, sent from where they lie;
  // a list of numbers (older callers) is gathered first.
  const Json& file = args["fileBytes"];
  // Declared outside the branch because the view below may point into it, and must stay valid
  // until the request has been sent.
  std::string gathered;
  std::string_view bytes;
  if (file.is_binary()) {
    bytes = {reinterpret_cast<const char*>(file.get_binary().data()), file.get_binary().size()};
  } else {
    gathered.reserve(file.size());
    // Each number becomes one raw byte: 255 is stored as the single byte 0xFF, not as text.
    for (const auto& byte : file) gathered.push_back(static_cast<char>(byte.get<int>()));
    bytes = gathered;
  }
  // The body is sent as three pieces in order, so the file need not be copied into one buffer with
  // its frame.
  auto response = transfer::send_request(*client, std::get<AcceptedUrl>(url).url, "POST", {frame.head, bytes, frame.tail},
                                         {{"Content-Type", QByteArray::fromStdString("multipart/form-data; boundary=" + boundary)}},
                                         services.quitting);
  // Checked before the status, which means something only once an answer has arrived.
  if (!response.transport_ok) return Outcome::failure("Dosya depolama servisine güvenli bağlantı kurulamadı.");
  // Any 2xx counts, 204 without content included. Of the rest, 413 and 404 get their own wording,
  // and others show the number, such as 500.
  if (response.status >= 200 && response.status <= 299) return Outcome::success(nullptr);
  if (response.status == 413) return Outcome::failure("Dosya boyutu izin verilen sınırı aşıyor.");
  if (response.status == 404) return Outcome::failure("Dosya depolama alanı hazır değil.");
  return Outcome::failure("Dosya yüklenemedi (" + std::to_string(response.status) + ").");
}

Outcome open_external(const TransferServices& services, const Json& args) {
  auto url = accept_url(args["url"], {"Geçersiz bağlantı.", "Yalnızca http veya https bağlantıları açılabilir."});
  if (auto* refusal = std::get_if<std::string>(&url)) return Outcome::failure(*refusal);
  // The callback is optional, so it is tested before it is called.
  if (!services.open_url) return Outcome::failure("Bağlantı açılamadı.");
  if (!services.open_url(std::get<AcceptedUrl>(url).href)) return Outcome::failure("Varsayılan tarayıcı başlatılamadı.");
  return Outcome::success(nullptr);
}

// Adapts a plain function to the handler form. The services are held by reference, not copied, so
// they must outlive every handler made here.
Handler pooled(const TransferServices& services, Outcome (*fn)(const TransferServices&, const Json&)) {
  return [&services, fn](const Json& args, Reply reply) { reply(fn(services, args)); };
}

}  // namespace

void register_transfers(Catalogue& catalogue, HostContext& context) {
  // Refers to the member inside the context, which therefore has to live as long as the
  // catalogue's handlers can run.
  const TransferServices& services = context.transfers;
  catalogue.add({
      {"download_attachment_to_path", {{"url", ArgType::String}, {"fileName", ArgType::String}}, Runs::Async,
       pooled(services, download)},
      {"upload_presigned_post",
       {{"url", ArgType::String},
        {"fields", ArgType::StringMap},
        {"fileName", ArgType::String},
        {"fileBytes", ArgType::ByteArray}},
       Runs::Async, pooled(services, upload)},
      {"open_external_url", {{"url", ArgType::String}}, Runs::Async, pooled(services, open_external)},
  });
}

}  // namespace vesmoro::bridge
