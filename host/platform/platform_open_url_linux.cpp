/*
 * Runs xdg-open as a detached process; the result tells only whether that program started, not
 * whether it found something to open the URL with.
 */
#include <QProcess>
#include <QString>

#include "platform/platform_open_url.h"

namespace vesmoro::platform {

bool open_url_in_default_browser(const std::string& url) {
  QProcess opener;
  opener.setProgram(QStringLiteral("xdg-open"));
  opener.setArguments({QString::fromStdString(url)});
  opener.setStandardInputFile(QProcess::nullDevice());
  opener.setStandardOutputFile(QProcess::nullDevice());
  opener.setStandardErrorFile(QProcess::nullDevice());
  return opener.startDetached();
}

}  // namespace vesmoro::platform
