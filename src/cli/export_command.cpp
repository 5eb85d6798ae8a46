#include "cli/export_command.h"

#include "base/run_to_completion.h"
#include "data/export/export_error.h"
#include "data/export/store_exports.h"
#include "data/local/app_database.h"
#include "data/local/store_error.h"

#include <QTextStream>


namespace qm {
namespace {

constexpr int kFailed = 1;
constexpr int kUsage = 2;

const char* const kExportUsage = "usage: quillmere export --format csv|json DIR\n"
                                 "       quillmere export --format ics FILE\n";
const char* const kBackupUsage = "usage: quillmere backup FILE\n";

// Runs one export step, turning every failure into one line on `err`.
template <typename Step>
int report(Step step, QTextStream& err) {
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

}  // namespace

int runExportCommand(const QStringList& args, AppDatabase& db, QTextStream& out, QTextStream& err) {
  QString format;
  QStringList paths;
  for (qsizetype i = 0; i < args.size(); ++i) {
    const QString& a = args[i];
    if (a == QLatin1String("--format") && i + 1 < args.size()) {
      format = args[++i];
    } else if (a.startsWith(QLatin1String("--format="))) {
      format = a.mid(9);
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
  if (format == QLatin1String("ics")) {
    return report(
        [&] {
          const CalendarSummary s = runToCompletion(exportCalendarAsync(db, path));
          out << s.file << "\n" << s.todos << " open tasks with a deadline\n";
        },
        err);
  }
  const std::optional<ExportFormat> kind = exportFormatFromName(format);
  if (!kind) {
    err << "quillmere: unknown format " << format << " (csv, json or ics)\n" << kExportUsage;
    return kUsage;
  }
  return report(
      [&] {
        const ExportSummary s = runToCompletion(exportStoreAsync(db, *kind, path));
        for (const QString& f : s.files) out << f << "\n";
        out << s.tasks << " tasks, " << s.sessions << " sessions, " << s.attributions << " attributions\n";
      },
      err);
}

int runBackupCommand(const QStringList& args, AppDatabase& db, QTextStream& out, QTextStream& err) {
  if (args.size() != 1 || args.first().startsWith(QLatin1Char('-'))) {
    err << "quillmere: backup needs one destination file\n" << kBackupUsage;
    return kUsage;
  }
  return report(
      [&] {
        const BackupSummary s = runToCompletion(backupStoreAsync(db, args.first()));
        out << s.file << "\n";
      },
      err);
}

}  // namespace qm
