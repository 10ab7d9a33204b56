// Small helpers shared by the unit tests: temporary files and an error
// stream that writes to one.
#pragma once

#include <cctype>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "diagnostics/error.h"
#include "files.h"

// Named after the running test, so that tests run in parallel never share a
// file and a death test's child (a new process) finds its parent's files.
inline std::string temp_path(const std::string& name)
{
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string id = std::string(test->test_suite_name()) + "-" + test->name();
    for (char& ch : id)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return "/tmp/tavo-unit-" + id + "-" + name;
}

using testing_support::read_file;
using testing_support::write_file;

// Points the global diagnostic stream at a fresh error file.
class ErrorFile {
public:
    ErrorFile() : path(temp_path("errors.ERR"))
    {
        cer.Reset();
        cer.Open(path.c_str());
        cer.SetSourceFile("TEST.TVS");
    }
    ~ErrorFile()
    {
        cer.Reset();
        std::remove(path.c_str());
    }
    std::string text()
    {
        cer.Close();
        return read_file(path);
    }

    const std::string path;
};
