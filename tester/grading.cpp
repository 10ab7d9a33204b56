/*
 * Grades programs on a pool of threads fed from one queue. The constructor queues a build task per
 * program, start() launches the threads, and each thread repeats work(), where a finished build
 * queues that program's cases for run(). Readers block in result() or all_results() until the
 * programs they want are marked done. The queue, counters and done flags are touched under mutex_
 * once threads run, while building and running happen outside it.
 */
#include "grading.h"

#include <algorithm>

namespace tavotest {

size_t ProgramResult::passed() const
{
    return static_cast<size_t>(
        std::count_if(cases.begin(), cases.end(), [](const CaseResult& c) { return c.verdict == Verdict::kPass; }));
}

Grading::Grading(const std::vector<Case>& cases, const std::vector<Submission>& programs, const RunSettings& settings,
                 ScratchSpace& scratch)
    : cases_(cases), settings_(settings), scratch_(scratch), results_(programs.size()), built_(programs.size()),
      left_(programs.size(), cases.size()), done_(programs.size(), false)
{
    for (size_t i = 0; i < programs.size(); ++i) {
        results_[i].submission = programs[i];
        results_[i].cases.resize(cases.size());
        tasks_.push_back(Task{i, -1});
    }
}

Grading::~Grading()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    work_ready_.notify_all();
    for (std::thread& thread : threads_)
        thread.join();
}

void Grading::start(unsigned jobs)
{
    for (unsigned i = 0; i < std::max(1u, jobs); ++i)
        threads_.emplace_back([this] { work(); });
}

const ProgramResult& Grading::result(size_t index)
{
    std::unique_lock<std::mutex> lock(mutex_);
    program_done_.wait(lock, [&] { return done_[index]; });
    // The reference stays valid without the lock because a program's results are not written again
    // once it is done.
    return results_[index];
}

const std::vector<ProgramResult>& Grading::all_results()
{
    std::unique_lock<std::mutex> lock(mutex_);
    program_done_.wait(lock, [&] { return std::all_of(done_.begin(), done_.end(), [](bool done) { return done; }); });
    return results_;
}

void Grading::work()
{
    for (;;) {
        Task task;
        {
            // An empty queue alone is no reason to quit: with one program and four threads, three
            // wait here while building_ is 1.
            std::unique_lock<std::mutex> lock(mutex_);
            // A program being built brings its cases.
            work_ready_.wait(lock, [this] { return !tasks_.empty() || building_ == 0 || stopping_; });
            if (tasks_.empty() || stopping_)
                return;
            task = tasks_.front();
            tasks_.pop_front();
            if (task.case_index < 0)
                ++building_;
        }
        if (task.case_index < 0)
            build(task.program);
        else
            run(task.program, static_cast<size_t>(task.case_index));
    }
}

void Grading::build(size_t program)
{
    auto built = std::make_unique<BuiltProgram>();
    if (scratch_.enter()) {
        build_program(results_[program].submission, scratch_.path(), "P" + std::to_string(program), *built);
        scratch_.leave();
    } else {
        built->problem = "tavo-test is being stopped";
    }
    std::lock_guard<std::mutex> lock(mutex_);
    --building_;
    // The waiters get the mutex only when this method returns, so they find the cases already
    // queued, or leave if nothing is left.
    work_ready_.notify_all();
    if (!built->ready() || cases_.empty()) {
        ProgramResult& r = results_[program];
        r.problem = built->problem;
        for (CaseResult& c : r.cases)
            c = not_compiled(*built);
        done_[program] = true;
        program_done_.notify_all();
        return;
    }
    // Stored before its cases are queued, because run() dereferences it. Pushing cases 2, 1, 0 to
    // the front leaves them to be taken as 0, 1, 2.
    built_[program] = std::move(built);
    // The cases go first, so that the programs finish in their order and
    // few are built and waiting at a time.
    for (size_t i = cases_.size(); i-- > 0;)
        tasks_.push_front(Task{program, static_cast<long>(i)});
}

void Grading::run(size_t program, size_t case_index)
{
    CaseResult r = run_case(*built_[program], cases_[case_index], settings_);
    std::lock_guard<std::mutex> lock(mutex_);
    results_[program].cases[case_index] = std::move(r);
    // The last case to finish frees the built program; no other run can still be using it.
    if (--left_[program] == 0) {
        built_[program].reset();
        done_[program] = true;
        program_done_.notify_all();
    }
}

} // namespace tavotest
