#pragma once
// Stand-ins for what a person does: answer file dialogs, follow a link.
//
//     test::FakeFileDialogs dialogs;
//     dialogs.answer_pick_files({{"/in/a.pdf", "/in/b.pdf"}});   // next pick_files returns these
//     dialogs.answer_save_file(std::nullopt);                   // next save dialog is cancelled
//     ...
//     ASSERT_EQ(dialogs.calls().size(), 1u);
//     EXPECT_EQ(dialogs.calls()[0].proposed_name, "merged.pdf");
//
// Each kind of dialog has its own queue of answers, taken in order. A dialog opened with no
// answer queued fails the test and is cancelled.

#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_dialogs.hpp"
#include "platform/link_opener.hpp"

namespace trovik::test {

enum class DialogKind { PickFile, PickFiles, PickFolder, SaveFile };

struct DialogCall {
    DialogKind kind = DialogKind::PickFile;
    std::optional<platform::FileFilter> filter;  // none: pick_files without filter, pick_folder
    std::string proposed_name;                   // save_file only
    std::optional<std::filesystem::path> start_folder;  // save_file and pick_folder
};

class FakeFileDialogs final : public platform::FileDialogs {
public:
    using Path = std::filesystem::path;

    // nullopt answers as a cancel.
    void answer_pick_file(std::optional<Path> answer) { pick_file_.push_back(std::move(answer)); }
    void answer_pick_files(std::optional<std::vector<Path>> answer) {
        pick_files_.push_back(std::move(answer));
    }
    void answer_pick_folder(std::optional<Path> answer) { pick_folder_.push_back(std::move(answer)); }
    void answer_save_file(std::optional<Path> answer) { save_file_.push_back(std::move(answer)); }

    // Every dialog opened so far, in order.
    const std::vector<DialogCall>& calls() const { return calls_; }
    // Answers queued and not yet taken.
    std::size_t unanswered() const {
        return pick_file_.size() + pick_files_.size() + pick_folder_.size() + save_file_.size();
    }

    std::optional<Path> pick_file(const platform::FileFilter& filter) override;
    std::optional<std::vector<Path>> pick_files(const std::optional<platform::FileFilter>& filter) override;
    std::optional<Path> pick_folder(const std::optional<Path>& start_folder) override;
    std::optional<Path> save_file(const platform::FileFilter& filter, const std::string& proposed_name,
                                  const std::optional<Path>& start_folder) override;

private:
    std::deque<std::optional<Path>> pick_file_;
    std::deque<std::optional<std::vector<Path>>> pick_files_;
    std::deque<std::optional<Path>> pick_folder_;
    std::deque<std::optional<Path>> save_file_;
    std::vector<DialogCall> calls_;
};

// Records the addresses it is asked to open.
class FakeLinkOpener final : public platform::LinkOpener {
public:
    void open(const std::string& url) override { opened.push_back(url); }
    std::vector<std::string> opened;
};

}  // namespace trovik::test

namespace trovik::test {

// Answers confirmation questions from a queue, in order, and records each question asked.
//
//     test::FakeConfirmDialog confirm;
//     confirm.answer(false);                       // the next question is declined
//     ...
//     ASSERT_EQ(confirm.asked().size(), 1u);
//
// A question asked with no answer queued fails the test and is declined.
class FakeConfirmDialog final : public platform::ConfirmDialog {
public:
    void answer(bool yes) { answers_.push_back(yes); }
    bool ask(const platform::ConfirmQuestion& question) override;
    const std::vector<platform::ConfirmQuestion>& asked() const { return asked_; }
    std::size_t unanswered() const { return answers_.size(); }

private:
    std::deque<bool> answers_;
    std::vector<platform::ConfirmQuestion> asked_;
};

}  // namespace trovik::test
