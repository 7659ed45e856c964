// The path operations: text operations on paths and the user's standard
// folders, numbered as the client's path module numbers them.
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "app/identity.h"
#include "bridge/host_context.h"

namespace vesmoro::bridge {
namespace {

// Answers the page's path questions by turning JSON arguments into Qt strings, applying Qt's path
// functions and turning the result back into JSON. Each operation is a small function from
// arguments to outcome, which one wrapper makes into a synchronous catalogue row. Most work on
// text alone and do not ask whether a path exists; the exceptions draw on the working directory,
// the user's standard folders or the program's own folder. No state is kept between calls.
QString text_arg(const Json& args, const char* key) { return QString::fromStdString(args[key].get<std::string>()); }

Json text(const QString& value) { return value.toStdString(); }

// The numbers are a contract with the client, so a case must not be renumbered. An unlisted number
// gives nullopt, while a folder Qt cannot determine comes back as an empty string; the caller has
// to test for both.
std::optional<QString> standard_folder(int directory) {
  auto first = [](QStandardPaths::StandardLocation l) { return QStandardPaths::writableLocation(l); };
  const QString app_id = app::kIdentifier;
  switch (directory) {
    case 1: return first(QStandardPaths::MusicLocation);
    case 2: return first(QStandardPaths::GenericCacheLocation);
    case 3: return first(QStandardPaths::GenericConfigLocation);
    // This number and the next give the same folder, as do the two app-specific data numbers
    // further down: the client tells them apart, this platform does not.
    case 4: return first(QStandardPaths::GenericDataLocation);
    case 5: return first(QStandardPaths::GenericDataLocation);
    case 6: return first(QStandardPaths::DocumentsLocation);
    case 7: return first(QStandardPaths::DownloadLocation);
    case 8: return first(QStandardPaths::PicturesLocation);
    case 9: return QDir::homePath() + "/Public";
    case 10: return first(QStandardPaths::MoviesLocation);
    case 11: return QCoreApplication::applicationDirPath();
    case 12: return first(QStandardPaths::TempLocation);
    case 13: return first(QStandardPaths::GenericConfigLocation) + "/" + app_id;
    case 14: return first(QStandardPaths::GenericDataLocation) + "/" + app_id;
    case 15: return first(QStandardPaths::GenericDataLocation) + "/" + app_id;
    case 16: return first(QStandardPaths::GenericCacheLocation) + "/" + app_id;
    case 17: return first(QStandardPaths::GenericDataLocation) + "/" + app_id + "/logs";
    case 18: return first(QStandardPaths::DesktopLocation);
    case 19: return QCoreApplication::applicationDirPath();
    case 20: return first(QStandardPaths::FontsLocation);
    case 21: return QDir::homePath();
    case 22: return first(QStandardPaths::RuntimeLocation);
    case 23: return QDir::homePath() + "/Templates";
    default: return std::nullopt;
  }
}

// Plain concatenation with one separator where none is present: "a/" and "b" give "a/b". A later
// absolute part does not start over, so "a" and "/b" give "a//b", which normalize then folds to
// "a/b".
QString join(const Json& paths) {
  QString out;
  for (const auto& p : paths) {
    QString part = QString::fromStdString(p.get<std::string>());
    if (part.isEmpty()) continue;
    out = out.isEmpty() ? part : (out.endsWith('/') ? out + part : out + "/" + part);
  }
  return out;
}

QString normalize(const QString& path) {
  // cleanPath would leave an empty path empty. The dot names the current folder, and is also what
  // joining an empty list returns.
  if (path.isEmpty()) return ".";
  QString clean = QDir::cleanPath(path);
  return clean;
}

// Adds the plugin prefix and wraps fn so that it replies exactly once with whatever it returns. fn
// is copied into the handler, which outlives this call.
CommandRow path_op(const std::string& op, std::vector<ArgSpec> args, std::function<Outcome(const Json&)> fn) {
  return {"plugin:path|" + op, std::move(args), Runs::Sync,
          [fn](const Json& a, Reply reply) { reply(fn(a)); }};
}

}  // namespace

void register_paths(Catalogue& catalogue, HostContext&) {
  catalogue.add({
      path_op("basename", {{"path", ArgType::String}, {"ext", ArgType::String, false}},
              [](const Json& a) {
                QString name = QFileInfo(text_arg(a, "path")).fileName();
                if (a.contains("ext") && !a["ext"].is_null()) {
                  QString ext = text_arg(a, "ext");
                  // The suffix is matched as literal text, dot included: "report.txt" with ".txt"
                  // gives "report", with "txt" it gives "report.". A name equal to the suffix is
                  // kept, so the result does not become empty.
                  if (!ext.isEmpty() && name.endsWith(ext) && name != ext) name.chop(ext.size());
                }
                return Outcome::success(text(name));
              }),
      path_op("dirname", {{"path", ArgType::String}},
              [](const Json& a) {
                QString path = text_arg(a, "path");
                // A trailing slash is stepped over by starting one character earlier: "/a/b/"
                // finds the slash before "b" and gives "/a". For "/" alone nothing is left to
                // search, so it has no parent.
                int slash = path.lastIndexOf('/', path.endsWith('/') ? -2 : -1);
                if (slash < 0) return Outcome::failure("path has no parent");
                // A slash at index 0 means the parent is the root; left(0) would give an empty
                // string instead.
                return Outcome::success(text(slash == 0 ? "/" : path.left(slash)));
              }),
      path_op("extname", {{"path", ArgType::String}},
              [](const Json& a) {
                QString name = QFileInfo(text_arg(a, "path")).fileName();
                int dot = name.lastIndexOf('.');
                // Index 0 is a leading dot, as in ".profile", which counts as a name and not an
                // extension. "a.tar.gz" gives "gz".
                if (dot <= 0) return Outcome::failure("path has no extension");
                return Outcome::success(text(name.mid(dot + 1)));
              }),
      path_op("is_absolute", {{"path", ArgType::String}},
              [](const Json& a) { return Outcome::success(QDir::isAbsolutePath(text_arg(a, "path"))); }),
      path_op("join", {{"paths", ArgType::StringList}},
              [](const Json& a) { return Outcome::success(text(normalize(join(a["paths"])))); }),
      path_op("normalize", {{"path", ArgType::String}},
              [](const Json& a) { return Outcome::success(text(normalize(text_arg(a, "path")))); }),
      path_op("resolve", {{"paths", ArgType::StringList}},
              [](const Json& a) {
                QString out = QDir::currentPath();
                for (const auto& p : a["paths"]) {
                  QString part = QString::fromStdString(p.get<std::string>());
                  // Unlike join, an absolute part discards what came before: from /home/u, the
                  // parts "a", "/srv", "b" resolve to /srv/b.
                  out = QDir::isAbsolutePath(part) ? part : out + "/" + part;
                }
                return Outcome::success(text(QDir::cleanPath(out)));
              }),
      path_op("resolve_directory", {{"directory", ArgType::Integer}, {"path", ArgType::String, false}},
              [](const Json& a) {
                auto folder = standard_folder(a["directory"].get<int>());
                // The empty test matters: without it, a relative path would be appended to nothing
                // and come out as a path under the root.
                if (!folder || folder->isEmpty()) return Outcome::failure("unknown path");
                QString out = *folder;
                if (a.contains("path") && !a["path"].is_null() && !text_arg(a, "path").isEmpty()) {
                  out += "/" + text_arg(a, "path");
                }
                return Outcome::success(text(QDir::cleanPath(out)));
              }),
  });
}

}  // namespace vesmoro::bridge
