// TUpdateFilesScope: the progress window and the update transaction of one
// UpdateFiles run of an engine.
//
// The constructor opens the engine's progress window when wanted and
// allowed (support::ProgressWindowsAllowed): caption "Обновление файлов
// программы", status "Процесс обновления..", the bar's maximum when given;
// then it makes the global transaction instance, which keeps its commit
// journal in the given client folder (none when empty). The destructor frees that
// instance and closes and drops the window, after the engine's own commit or
// rollback. The engine keeps owning the window (the slot given); the scope
// lives on the engine's stack. Main (UI) thread only; the constructor
// raises what the window factory raises, the destructor raises nothing.
#pragma once

#include "update/ProgressWindow.h"

#include <QString>

#include <memory>
#include <optional>

namespace update {

class TUpdateFilesScope {
public:
    TUpdateFilesScope(std::unique_ptr<IProgressWindow>& progress, bool wanted, std::optional<int> max = std::nullopt,
                      const QString& clientFolder = {});
    ~TUpdateFilesScope();

    TUpdateFilesScope(const TUpdateFilesScope&) = delete;
    TUpdateFilesScope& operator=(const TUpdateFilesScope&) = delete;

private:
    std::unique_ptr<IProgressWindow>& FProgress;
};

} // namespace update
