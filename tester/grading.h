// Every case of every program, run in parallel: a pool of threads first
// builds each program (compiled in memory, assembled once) and then runs
// its cases, each on a machine of its own. Results come in the order of
// the programs, each as soon as all its cases are done.
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "case_folder.h"
#include "case_run.h"
#include "scratch_space.h"
#include "submission.h"

namespace tavotest {

struct ProgramResult {
    Submission submission;
    std::string problem; // of a program that is not ready: the compiler's messages, say
    std::vector<CaseResult> cases;
    size_t passed() const;
    size_t failed() const { return cases.size() - passed(); }
};

class Grading {
public:
    Grading(const std::vector<Case>& cases, const std::vector<Submission>& programs, const RunSettings& settings,
            ScratchSpace& scratch);
    ~Grading();
    Grading(const Grading&) = delete;
    Grading& operator=(const Grading&) = delete;

    // Starts `jobs` threads.
    void start(unsigned jobs);
    // Waits for program `index` to be done.
    const ProgramResult& result(size_t index);
    // Waits for every program to be done.
    const std::vector<ProgramResult>& all_results();

private:
    struct Task {
        size_t program;
        long case_index; // -1: build the program
    };
    void work();
    void build(size_t program);
    void run(size_t program, size_t case_index);

    const std::vector<Case>& cases_;
    const RunSettings settings_;
    ScratchSpace& scratch_;
    std::vector<ProgramResult> results_;
    std::vector<std::unique_ptr<BuiltProgram>> built_;
    std::vector<size_t> left_; // cases not yet run, per program
    std::vector<bool> done_;

    std::mutex mutex_;
    std::condition_variable work_ready_;
    std::condition_variable program_done_;
    std::deque<Task> tasks_;
    size_t building_ = 0; // programs being built, whose cases are still to come
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

} // namespace tavotest
