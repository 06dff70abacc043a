// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
#include "batch.h"

#include <poll.h>
#include <sched.h>
#include <sndfile.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "error.h"
#include "host/progress.h"
#include "job.h"
#include "sndfile_names.h"

namespace convert {

namespace fs = std::filesystem;

namespace {

struct Item {
    std::string input;
    std::string output;
    double seconds = 0.0; // the input's length, where libsndfile tells it
    std::string refusal;  // why it is not converted at all, if it is not
};

// The input's length in seconds; none when libsndfile cannot read it.
std::optional<double> audio_seconds(const std::string &path) {
    SF_INFO info{};
    SNDFILE *file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr)
        return std::nullopt;
    sf_close(file);
    return info.samplerate > 0 && info.frames > 0 && info.frames < SF_COUNT_MAX
               ? static_cast<double>(info.frames) / info.samplerate
               : 0.0;
}

// Where an input given on the command line lies under the output folder: its
// own relative path, or its last component when it is absolute or leads
// out of the current folder ("." contributes nothing).
fs::path relative_part(const std::string &arg) {
    const fs::path normal = fs::path(arg).lexically_normal();
    std::string text = normal.string();
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    const fs::path path(text);
    if (path == ".")
        return {};
    if (path.is_absolute() || *path.begin() == "..")
        return path.filename() == ".." ? fs::path() : path.filename();
    return path;
}

bool hidden(const fs::path &path) {
    const std::string name = path.filename().string();
    return !name.empty() && name[0] == '.';
}

class Collector {
  public:
    explicit Collector(const Options &options) : options_(options) {
        std::error_code error;
        out_dir_ = fs::weakly_canonical(*options.output_dir, error);
    }

    std::vector<Item> collect() {
        for (const std::string &arg : options_.inputs) {
            std::error_code error;
            if (fs::is_directory(arg, error))
                add_folder(arg);
            else
                add(arg, relative_part(arg), audio_seconds(arg).value_or(0.0));
        }
        return items_;
    }

  private:
    void add_folder(const std::string &folder) {
        const fs::path base = relative_part(folder);
        std::error_code error;
        fs::recursive_directory_iterator it(folder, fs::directory_options::none, error), end;
        if (error) {
            items_.push_back({folder, {}, 0.0, "cannot read '" + folder + "': " + error.message()});
            return;
        }
        std::vector<fs::path> files;
        for (; it != end; it.increment(error)) {
            if (error)
                break;
            const fs::path &path = it->path();
            // Hidden entries (temporary files among them) and the output
            // folder itself, when it lies inside the input, are left out.
            std::error_code same;
            if (hidden(path) || (it->is_directory() && fs::equivalent(path, out_dir_, same))) {
                if (it->is_directory())
                    it.disable_recursion_pending();
                continue;
            }
            if (it->is_regular_file())
                files.push_back(path);
        }
        std::sort(files.begin(), files.end());
        for (const fs::path &path : files) {
            const auto seconds = audio_seconds(path.string());
            if (seconds) // only the files libsndfile reads
                add(path.string(), base / path.lexically_relative(folder), *seconds);
        }
    }

    void add(const std::string &input, fs::path relative, double seconds) {
        if (options_.type)
            relative.replace_extension(output_type(*options_.type).name);
        const std::string output = (fs::path(*options_.output_dir) / relative).string();
        Item item{input, output, seconds, {}};
        if (relative.empty())
            item.refusal = "no file name to write under the output folder";
        const auto [it, fresh] = outputs_.emplace(output, input);
        if (!fresh)
            item.refusal = "'" + it->second + "' is written to '" + output + "' already";
        items_.push_back(item);
    }

    const Options &options_;
    fs::path out_dir_;
    std::vector<Item> items_;
    std::map<std::string, std::string> outputs_;
};

uint32_t available_cores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return static_cast<uint32_t>(CPU_COUNT(&set));
    const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<uint32_t>(online) : 1;
}

// The children running, for the signal handler: a signal that ends the batch
// ends them too, and each removes its temporary file as a single run does.
constexpr size_t max_children = 4096;
volatile pid_t children[max_children];

extern "C" void end_children(int signo) {
    for (size_t i = 0; i < max_children; ++i)
        if (children[i] > 0)
            ::kill(children[i], signo);
    std::signal(signo, SIG_DFL);
    std::raise(signo);
}

void write_line(int fd, const std::string &line) {
    const std::string text = line + "\n";
    for (size_t done = 0; done < text.size();) {
        const ssize_t step = ::write(fd, text.data() + done, text.size() - done);
        if (step < 0 && errno == EINTR)
            continue;
        if (step <= 0)
            return;
        done += static_cast<size_t>(step);
    }
}

// One file in a worker: its progress and outcome told to the parent on fd
// as lines ("p SECONDS", then "d SECONDS", "s" for skipped, or "e MESSAGE").
void convert_one(const Options &batch, const Item &item, int fd) {
    Options options = batch;
    options.output_dir.reset();
    options.inputs.clear();
    options.input = item.input;
    options.output = item.output;
    options.in_batch = true;
    try {
        std::error_code error;
        const fs::path folder = fs::path(item.output).parent_path();
        if (!folder.empty() && !fs::create_directories(folder, error) && error)
            throw failure("cannot make the folder '" + folder.string() + "': " + error.message());
        auto last = std::chrono::steady_clock::now();
        const JobResult result = run_job(options, [&](uint64_t frames, uint32_t rate) {
            const auto now = std::chrono::steady_clock::now();
            if (now - last < std::chrono::milliseconds(100))
                return;
            last = now;
            write_line(fd, "p " + std::to_string(static_cast<double>(frames) / rate));
        });
        write_line(fd, result.skipped ? std::string("s")
                                      : "d " + std::to_string(static_cast<double>(
                                                   result.frames_in) /
                                               std::max<uint32_t>(result.in_rate, 1)));
    } catch (const std::exception &error) {
        write_line(fd, std::string("e ") + error.what());
    }
    std::fflush(stderr);
}

// A worker process: converts the files whose numbers come on `orders`, one a
// line, one after another, until the parent closes it. A process of its own
// keeps each conversion's temporary file and any crash away from the others.
[[noreturn]] void work(const Options &options, const std::vector<Item> &items, int orders,
                       int reports) {
    for (int signo : {SIGINT, SIGTERM, SIGHUP})
        std::signal(signo, SIG_DFL);
    std::string pending;
    char buffer[256];
    for (;;) {
        size_t eol;
        while ((eol = pending.find('\n')) == std::string::npos) {
            const ssize_t got = ::read(orders, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                ::_exit(0);
            pending.append(buffer, static_cast<size_t>(got));
        }
        const size_t index = std::stoul(pending.substr(0, eol));
        pending.erase(0, eol + 1);
        convert_one(options, items[index], reports);
    }
}

struct Worker {
    pid_t pid = -1;
    int orders = -1;  // the parent writes file numbers here
    int reports = -1; // and reads the worker's lines here
    size_t slot = 0;
    std::optional<size_t> item; // the file it converts now
    std::string pending;        // a line not yet complete
    double done = 0.0;          // seconds of audio of that file converted so far
};

class Batch {
  public:
    Batch(const Options &options, std::vector<Item> items)
        : options_(options), items_(std::move(items)),
          jobs_(options.jobs.value_or(available_cores())),
          show_(!options.quiet && ::isatty(STDERR_FILENO) == 1),
          start_(std::chrono::steady_clock::now()) {
        for (const Item &item : items_)
            total_ += item.seconds;
    }

    int run() {
        for (int signo : {SIGINT, SIGTERM, SIGHUP})
            std::signal(signo, end_children);
        while (next_ < items_.size() && workers_.size() < jobs_ && start_worker())
            assign(workers_.back());
        while (!workers_.empty()) {
            wait_a_little();
            draw();
        }
        // Files no worker could be started for.
        for (; next_ < items_.size(); ++next_)
            fail(items_[next_], "no process could be started to convert it");
        clear();
        if (!options_.quiet)
            std::fprintf(stderr, "%s: %s\n", program,
                         summary_line(converted_, skipped_, failed_, audio_, elapsed()).c_str());
        return failed_ == 0 ? 0 : 1;
    }

  private:
    double elapsed() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    }

    bool start_worker() {
        int orders[2], reports[2];
        if (::pipe(orders) != 0)
            return false;
        if (::pipe(reports) != 0) {
            ::close(orders[0]);
            ::close(orders[1]);
            return false;
        }
        std::fflush(stderr);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(orders[1]);
            ::close(reports[0]);
            for (const Worker &w : workers_) { // the other workers' ends
                ::close(w.orders);
                ::close(w.reports);
            }
            work(options_, items_, orders[0], reports[1]);
        }
        ::close(orders[0]);
        ::close(reports[1]);
        if (pid < 0) {
            ::close(orders[1]);
            ::close(reports[0]);
            return false;
        }
        Worker worker;
        worker.pid = pid;
        worker.orders = orders[1];
        worker.reports = reports[0];
        while (worker.slot < max_children && children[worker.slot] > 0)
            ++worker.slot;
        if (worker.slot < max_children)
            children[worker.slot] = pid;
        workers_.push_back(worker);
        return true;
    }

    // Gives the worker the next file to convert, or, when none is left,
    // closes its orders so that it ends.
    void assign(Worker &worker) {
        while (next_ < items_.size() && !items_[next_].refusal.empty()) {
            fail(items_[next_], items_[next_].refusal);
            ++next_;
        }
        worker.done = 0.0;
        if (next_ == items_.size()) {
            worker.item.reset();
            if (worker.orders >= 0)
                ::close(worker.orders);
            worker.orders = -1;
            return;
        }
        worker.item = next_++;
        write_line(worker.orders, std::to_string(*worker.item));
    }

    void wait_a_little() {
        std::vector<pollfd> fds;
        for (const Worker &w : workers_)
            fds.push_back({w.reports, POLLIN, 0});
        if (::poll(fds.data(), fds.size(), 100) <= 0)
            return;
        for (size_t i = workers_.size(); i-- > 0;)
            if (fds[i].revents != 0 && !read_from(workers_[i]))
                end(i);
    }

    // Takes the worker's lines; false when it has ended.
    bool read_from(Worker &w) {
        char buffer[4096];
        const ssize_t got = ::read(w.reports, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            return true;
        if (got <= 0)
            return false;
        w.pending.append(buffer, static_cast<size_t>(got));
        for (size_t eol; (eol = w.pending.find('\n')) != std::string::npos;) {
            const std::string line = w.pending.substr(0, eol);
            w.pending.erase(0, eol + 1);
            if (line.starts_with("p ")) {
                w.done = std::strtod(line.c_str() + 2, nullptr);
                continue;
            }
            if (w.item)
                finish(items_[*w.item], line);
            assign(w);
        }
        return true;
    }

    void finish(const Item &item, const std::string &outcome) {
        if (outcome.starts_with("d ")) {
            ++converted_;
            audio_ += std::strtod(outcome.c_str() + 2, nullptr);
            finished_ += item.seconds;
        } else if (outcome == "s") {
            ++skipped_;
            total_ -= item.seconds;
        } else {
            fail(item, outcome.starts_with("e ") ? outcome.substr(2) : "its conversion failed");
        }
    }

    // A worker that ended: normally once its orders are closed; one that
    // died takes only the file it was converting with it, and another takes
    // its place for the files left.
    void end(size_t index) {
        Worker w = workers_[index];
        workers_.erase(workers_.begin() + static_cast<std::ptrdiff_t>(index));
        ::close(w.reports);
        if (w.orders >= 0)
            ::close(w.orders);
        int status = 0;
        while (::waitpid(w.pid, &status, 0) < 0 && errno == EINTR) {
        }
        if (w.slot < max_children)
            children[w.slot] = 0;
        if (!w.item)
            return;
        fail(items_[*w.item], WIFSIGNALED(status) ? "its conversion ended by signal " +
                                                        std::to_string(WTERMSIG(status))
                                                  : "its conversion ended without a result");
        if (next_ < items_.size() && start_worker())
            assign(workers_.back());
    }

    void fail(const Item &item, const std::string &why) {
        ++failed_;
        total_ -= item.seconds;
        clear();
        std::fprintf(stderr, "%s: error: %s: %s\n", program, item.input.c_str(), why.c_str());
    }

    void draw() {
        if (!show_)
            return;
        double done = finished_;
        for (const Worker &w : workers_)
            done += w.item ? w.done : 0.0;
        const size_t files = converted_ + skipped_ + failed_;
        const std::string extra =
            std::to_string(files) + "/" + std::to_string(items_.size()) + " files";
        std::fprintf(stderr, "\r%s", host::progress_line(done, total_, elapsed(), extra).c_str());
        std::fflush(stderr);
        drawn_ = true;
    }

    void clear() {
        if (!drawn_)
            return;
        std::fprintf(stderr, "\r%*s\r", 100, "");
        drawn_ = false;
    }

    const Options &options_;
    std::vector<Item> items_;
    size_t jobs_;
    bool show_;
    std::chrono::steady_clock::time_point start_;
    std::vector<Worker> workers_;
    size_t next_ = 0;
    double total_ = 0.0, finished_ = 0.0, audio_ = 0.0;
    size_t converted_ = 0, skipped_ = 0, failed_ = 0;
    bool drawn_ = false;
};

} // namespace

int run_batch(const Options &options) {
    std::error_code error;
    if (fs::exists(*options.output_dir, error) && !fs::is_directory(*options.output_dir, error))
        throw failure("cannot write into '" + *options.output_dir + "': it is not a folder");
    std::vector<Item> items = Collector(options).collect();
    if (items.empty())
        throw failure("no audio files found in what was given");
    return Batch(options, std::move(items)).run();
}

} // namespace convert
