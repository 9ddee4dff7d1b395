/*
 * Checks how Windows-style paths, %NAME% references and well-known folder variables are translated
 * for a POSIX system.
 */
#include "platform/Environment.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(EnvironmentTest, NativePathTranslatesSeparatorsAndDrive) {
    EXPECT_EQ(platform::NativePath("C:\\Program Files\\x.log"), "/Program Files/x.log");
    // Mixed separators that meet collapse into one.
    EXPECT_EQ(platform::NativePath("/tmp/\\trace.log"), "/tmp/trace.log");
    EXPECT_EQ(platform::NativePath("relative\\dir"), "relative/dir");
}

TEST(EnvironmentTest, ExpansionKeepsUnknownReferences) {
    ::setenv("KorTestVar", "value", 1);
    // The reference finds the variable although its case differs.
    EXPECT_EQ(platform::ExpandEnvironmentReferences(u"a%KORTESTVAR%b"), u"avalueb");
    // An unknown reference keeps both its percent signs, and its closing one does not open the
    // next reference, so the known one after it is still expanded.
    EXPECT_EQ(platform::ExpandEnvironmentReferences(u"%NO_SUCH_VAR_K%x%KorTestVar%"),
              u"%NO_SUCH_VAR_K%xvalue");
    EXPECT_EQ(platform::ExpandEnvironmentReferences(u"100%"), u"100%");
    EXPECT_EQ(platform::ExpandEnvironmentReferences(u"%%"), u"%%");
    ::unsetenv("KorTestVar");
}

TEST(EnvironmentTest, WellKnownFoldersMapOntoThisSystem) {
    EXPECT_EQ(platform::LookupEnvironment("ProgramFiles").value_or(""), "/opt");
    ::setenv("TMPDIR", "/var/tmp", 1);
    // TEMP follows TMPDIR.
    EXPECT_EQ(platform::LookupEnvironment("TEMP").value_or(""), "/var/tmp");
    EXPECT_FALSE(platform::LookupEnvironment("NO_SUCH_VARIABLE_AT_ALL"));
}

}  // namespace
