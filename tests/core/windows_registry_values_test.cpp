/*
 * Checks the Windows registry values the app writes to register its URI scheme and to launch at
 * login, and the values removed to undo the launch entry. Paths go in with forward slashes and
 * must come out with backslashes and in quotes. Any extra arguments are each quoted and placed
 * before the %1 placeholder. The lists are compared whole, so their order is fixed as well.
 */
#include "core/services/windows_registry_values.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

using Type = RegistryValue::Type;

TEST(WindowsRegistryValues, ProtocolKeysInWritingOrder) {
  const auto values = protocolRegistryValues(QStringLiteral("C:/Program Files/Quillmere/quillmere.exe"));
  const QList<RegistryValue> expected{
      {"Software\\Classes\\quillmere", "", Type::String, "URL:Quillmere Protocol", {}},
      {"Software\\Classes\\quillmere", "URL Protocol", Type::String, "", {}},
      {"Software\\Classes\\quillmere\\shell\\open\\command",
       "",
       Type::String,
       R"("C:\Program Files\Quillmere\quillmere.exe" "%1")",
       {}},
  };
  EXPECT_EQ(values, expected);
}

TEST(WindowsRegistryValues, LaunchAtLoginValuesAndTheirRemoval) {
  const auto values = autostartRegistryValues(QStringLiteral("Quillmere"), QStringLiteral("D:/Apps/quillmere.exe"));
  ASSERT_EQ(values.size(), 2);
  EXPECT_EQ(values[0], (RegistryValue{"Software\\Microsoft\\Windows\\CurrentVersion\\Run",
                                      "Quillmere",
                                      Type::String,
                                      R"("D:\Apps\quillmere.exe")",
                                      {}}));
  EXPECT_EQ(values[1].key, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run");
  EXPECT_EQ(values[1].name, "Quillmere");
  EXPECT_EQ(values[1].type, Type::Binary);
  // The startup-approval value is a fixed byte string, compared byte for byte.
  EXPECT_EQ(values[1].binary, QByteArray::fromHex("020000000000000000000000"));

  const QList<RegistryValueRef> removals{
      {"Software\\Microsoft\\Windows\\CurrentVersion\\Run", "Quillmere"},
      {"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run", "Quillmere"},
  };
  EXPECT_EQ(autostartRegistryRemovals(QStringLiteral("Quillmere")), removals);
}

TEST(WindowsRegistryValues, AMovedInstallationRewritesTheCommand) {
  const auto before = protocolRegistryValues(QStringLiteral("C:/Old/quillmere.exe"));
  const auto after = protocolRegistryValues(QStringLiteral("E:/New Place/quillmere.exe"));
  // Index 2 is the open command, the only value that holds the executable path.
  EXPECT_EQ(after[2].text, R"("E:\New Place\quillmere.exe" "%1")");
  EXPECT_NE(before[2].text, after[2].text);
}

TEST(WindowsRegistryValues, ANonDefaultDataFolderTravelsInBothCommands) {
  // Quoted so the C runtime's argument rules give the folder back exactly.
  struct Case {
    QString in;
    QString out;
  };
  // Backslashes stay literal unless they precede a quote. A trailing one is doubled so it cannot
  // escape the closing quote, a quote inside becomes \", and a backslash before a quote is doubled
  // before the quote is escaped.
  const Case cases[] = {
      {R"(D:\My Data)", R"("D:\My Data")"},
      {R"(D:\data\)", R"("D:\data\\")"},
      {R"(D:\say "hi")", R"("D:\say \"hi\"")"},
      {R"(D:\a\"b)", R"("D:\a\\\"b")"},
  };
  for (const auto& c : cases) EXPECT_EQ(windowsCommandLineArgument(c.in), c.out) << c.in.toStdString();

  // Extra arguments keep their forward slashes; only the executable path is converted.
  const QStringList arguments{"--data-dir", "D:/My Data"};
  EXPECT_EQ(protocolRegistryValues(QStringLiteral("C:/q/quillmere.exe"), arguments)[2].text,
            R"("C:\q\quillmere.exe" "--data-dir" "D:/My Data" "%1")");
  EXPECT_EQ(autostartRegistryValues(QStringLiteral("Quillmere"), QStringLiteral("C:/q/quillmere.exe"), arguments)[0].text,
            R"("C:\q\quillmere.exe" "--data-dir" "D:/My Data")");
}

}  // namespace
}  // namespace qm
