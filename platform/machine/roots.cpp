/*
 * Resolves where the emulated machine keeps its state from the environment: a variable that is
 * unset or empty counts as absent and falls back to a fixed path below the home folder. Every call
 * computes its folder afresh, so a changed variable takes effect at once.
 */
#include "platform/machine/roots.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace machine {
namespace {

QString envOr(const char* name, const QString& fallback) {
  const QString v = qEnvironmentVariable(name);
  return v.isEmpty() ? fallback : v;
}

QString homeFolder() { return envOr("HOME", QDir::homePath()); }

QString& programFileOverride() {
  static QString value;
  return value;
}

}  // namespace

QString xdgDataHome() { return envOr("XDG_DATA_HOME", homeFolder() + "/.local/share"); }
QString xdgConfigHome() { return envOr("XDG_CONFIG_HOME", homeFolder() + "/.config"); }
QString xdgStateHome() { return envOr("XDG_STATE_HOME", homeFolder() + "/.local/state"); }

QString machineRoot() { return envOr("TAVLUND_MACHINE_ROOT", xdgDataHome() + "/tavlund/machine"); }
QString userConfigRoot() { return xdgConfigHome() + "/tavlund"; }
QString windowsFolder() { return machineRoot() + "/windows"; }

QString programFile() {
  if (!programFileOverride().isEmpty()) return programFileOverride();
  if (QCoreApplication::instance()) return QCoreApplication::applicationFilePath();
  // Without a QCoreApplication, the kernel's link to the running executable is resolved; this
  // gives "" when it cannot be resolved.
  return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

QString programFolder() { return QFileInfo(programFile()).absolutePath(); }

void setProgramFileForTesting(const QString& path) { programFileOverride() = path; }

}  // namespace machine
