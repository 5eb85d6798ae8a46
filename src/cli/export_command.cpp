/*
 * Runs the export and backup commands. Each parses its own words into options and one destination,
 * and returns 2 with a usage text on bad words. It then refuses a missing or empty store, then
 * runs the store work to completion inside report, which turns an exception into one error line
 * and exit code 1. Export takes the calendar path for ics, otherwise a store export in the named
 * format. Both exports pass along the account id cached in the settings, when one is stored.
 */
#include "cli/export_command.h"

#include "base/run_to_completion.h"
#include "data/export/export_error.h"
#include "data/export/store_exports.h"
#include "data/export/target_file.h"
#include "data/local/app_database.h"
#include "data/local/daos/settings_dao.h"
#include "data/local/store_error.h"
#include "data/repositories/settings_repository.h"

#include <QDir>
#include <QFileInfo>
#include <QTextStream>

namespace qm {
namespace {

// Exit codes: 0 on success, kFailed when the work fails, kUsage for wrong words.
constexpr int kFailed = 1;
constexpr int kUsage = 2;

const char* const kExportUsage =
    "usage: quillmere export --format csv|json [--force] DIR\n"
    "       quillmere export --format ics [--force] FILE\n";
const char* const kBackupUsage = "usage: quillmere backup [--force] FILE\n";

// Runs one export step, turning every failure into one line on `err`.
template <typename Step>
int report(Step step, QTextStream& err) {
  // Only these three exception types and their subclasses are caught; any other exception
  // propagates to the caller.
  try {
    step();
    return 0;
  } catch (const ExportError& e) {
    err << "quillmere: " << e.message() << "\n";
  } catch (const StoreError& e) {
    err << "quillmere: " << e.message() << "\n";
  } catch (const std::exception& e) {
    err << "quillmere: " << QString::fromUtf8(e.what()) << "\n";
  }
  return kFailed;
}

// Reading commands never create a store: a data folder without one is most likely a mistyped
// --data-dir, and an empty new store would read as "0 tasks".
bool refuseMissingStore(const AppDatabase& db, QTextStream& err) {
  const QFileInfo store(db.path());
  // A zero-byte file is refused just like an absent one.
  if (store.isFile() && store.size() > 0) return false;
  err << "quillmere: no Quillmere store in " << QDir::toNativeSeparators(store.absolutePath()) << " ("
      << store.fileName() << (store.exists() ? " is empty" : " is missing") << "); check --data-dir\n";
  return true;
}

ReplaceRule ruleFor(bool force) {
  // --force gives ReplaceRule::anything, otherwise ownKindOnly; the target checks and exporters
  // apply it.
  return force ? ReplaceRule::anything : ReplaceRule::ownKindOnly;
}

}  // namespace

std::optional<QString> commandLineAccount(AppDatabase& db) {
  SettingsRepository settings{SettingsDao(db)};
  // Blocks until the settings read finishes, driving the event loop meanwhile.
  const std::optional<QString> user = runToCompletion(settings.getString(QStringLiteral("_auth_cached_user_id")));
  // An unset id and an empty one both mean no account.
  if (!user || user->isEmpty()) return std::nullopt;
  return user;
}

int runExportCommand(const QStringList& args, AppDatabase& db, QTextStream& out, QTextStream& err) {
  QString format;
  QStringList paths;
  bool force = false;
  for (qsizetype i = 0; i < args.size(); ++i) {
    const QString& a = args[i];
    // A trailing "--format" with no value falls through to the unknown-option branch below.
    if (a == QLatin1String("--format") && i + 1 < args.size()) {
      format = args[++i];
    } else if (a.startsWith(QLatin1String("--format="))) {
      // 9 is the length of "--format=".
      format = a.mid(9);
    } else if (a == QLatin1String("--force")) {
      force = true;
    } else if (a.startsWith(QLatin1Char('-')) && a != QLatin1String("-")) {
      err << "quillmere: unknown option " << a << "\n" << kExportUsage;
      return kUsage;
    } else {
      paths << a;
    }
  }
  if (paths.size() != 1 || format.isEmpty()) {
    err << "quillmere: export needs --format and one destination\n" << kExportUsage;
    return kUsage;
  }
  const QString& path = paths.first();
  const std::optional<ExportFormat> kind = exportFormatFromName(format);
  // "ics" is accepted here even with kind left empty, and that empty kind selects the calendar
  // branch below.
  if (!kind && format != QLatin1String("ics")) {
    err << "quillmere: unknown format " << format << " (csv, json or ics)\n" << kExportUsage;
    return kUsage;
  }
  // Checked only after the words are valid, so a usage mistake gets exit 2 even where no store
  // exists.
  if (refuseMissingStore(db, err)) return kFailed;
  if (!kind) {
    return report(
        [&] {
          // The destination is checked against the rule before anything is written; a refusal
          // throws and report turns it into exit 1.
          refuseForeignTarget(QFileInfo(path).absoluteFilePath(), TargetKind::calendar, ruleFor(force));
          const CalendarSummary s = runToCompletion(exportCalendarAsync(db, path, commandLineAccount(db)));
          out << s.file << "\n" << s.todos << " open tasks with a deadline\n";
        },
        err);
  }
  return report(
      [&] {
        const std::optional<QString> owner = commandLineAccount(db);
        // kind holds a value here, since the empty case returned above.
        const ExportSummary s = runToCompletion(exportStoreAsync(db, *kind, path, owner, ruleFor(force)));
        for (const QString& f : s.files) out << f << "\n";
        out << s.tasks << " tasks, " << s.sessions << " sessions, " << s.attributions << " attributions\n";
      },
      err);
}

int runBackupCommand(const QStringList& args, AppDatabase& db, QTextStream& out, QTextStream& err) {
  QStringList paths;
  bool force = false;
  for (const QString& a : args) {
    if (a == QLatin1String("--force")) {
      force = true;
    } else if (a.startsWith(QLatin1Char('-'))) {
      err << "quillmere: unknown option " << a << "\n" << kBackupUsage;
      return kUsage;
    } else {
      paths << a;
    }
  }
  if (paths.size() != 1) {
    err << "quillmere: backup needs one destination file\n" << kBackupUsage;
    return kUsage;
  }
  if (refuseMissingStore(db, err)) return kFailed;
  return report(
      [&] {
        // Unlike the exports, the backup is given no owner account.
        const BackupSummary s = runToCompletion(backupStoreAsync(db, paths.first(), ruleFor(force)));
        out << s.file << "\n"
            << s.tasks << " tasks, " << s.sessions << " sessions, " << s.attributions << " attributions\n";
      },
      err);
}

}  // namespace qm
