#include "panelhost/soak/replay_writer.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "panelhost/scenario/duration_text.h"
#include "panelhost/soak/scenario_line.h"

namespace panelhost::soak {

namespace fs = std::filesystem;

namespace {

// One comment line: line ends in the text would end the comment.
std::string commentText(std::string text) {
    for (char& c : text) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    return text;
}

}  // namespace

ReplayWriter::ReplayWriter(const std::string& workFile, ReplayHeader header)
    : workFile_(workFile), header_(std::move(header)), out_(workFile, std::ios::binary | std::ios::trunc) {
    if (!out_) throw std::runtime_error("cannot write the replay's work file " + workFile);
    out_ << "# " << commentText(header_.command) << ": the run up to its breach, which the end says.\n"
         << "# Replay it with: panelhost scenario --verbose " << header_.name << ".scenario\n"
         << "facility-file config/instances.xml " << header_.name << ".instances.xml\n";
    if (!header_.facility.empty()) out_ << "facility " << quotedText(header_.facility) << '\n';
}

void ReplayWriter::at(int64_t atMs) {
    if (atMs == lastAtMs_) return;
    out_ << "at " << scenario::formatDuration(atMs) << '\n';
    lastAtMs_ = atMs;
}

void ReplayWriter::step(int64_t atMs, const std::string& composite, const scenario::Action& action,
                        const std::string& comment) {
    at(atMs);
    if (composite != lastComposite_) {
        out_ << "use " << composite << '\n';
        lastComposite_ = composite;
    }
    out_ << scenarioLine(action);
    if (!comment.empty()) out_ << "  # " << commentText(comment);
    out_ << '\n';
}

void ReplayWriter::note(int64_t atMs, const std::string& text) {
    at(atMs);
    out_ << "# " << commentText(text) << '\n';
}

std::string ReplayWriter::finish(int64_t atMs, const std::vector<Closing>& closing, const std::string& folder,
                                 const std::string& instances) {
    at(atMs);
    for (const Closing& line : closing) {
        if (!line.composite.empty() && line.composite != lastComposite_) {
            out_ << "use " << line.composite << '\n';
            lastComposite_ = line.composite;
        }
        out_ << line.line << '\n';
    }
    out_.close();
    if (!out_) throw std::runtime_error("cannot write the replay's work file " + workFile_);

    std::error_code error;
    fs::create_directories(folder, error);
    if (error) throw std::runtime_error("cannot make the folder " + folder + " for the replay: " + error.message());
    const fs::path scenario = fs::path(folder) / (header_.name + ".scenario");
    const fs::path document = fs::path(folder) / (header_.name + ".instances.xml");
    fs::copy_file(workFile_, scenario, fs::copy_options::overwrite_existing, error);
    if (error) throw std::runtime_error("cannot write the replay " + scenario.string() + ": " + error.message());
    std::ofstream written(document, std::ios::binary | std::ios::trunc);
    written << instances;
    written.close();
    if (!written) throw std::runtime_error("cannot write " + document.string());
    return scenario.string();
}

}  // namespace panelhost::soak
