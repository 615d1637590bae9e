// Windows: CreateProcessW with a command line quoted by the rules
// CommandLineToArgvW reads, an environment block of the given variables,
// standard output to NUL and standard error to the file (both inheritable
// handles), then WaitForSingleObject and GetExitCodeProcess.
#include "testkit/ChildRun.h"

#include <QDir>

#include <string>
#include <vector>

#include <windows.h>

namespace testkit {

namespace {

// One argument as CommandLineToArgvW reads it back.
std::wstring Quoted(const QString& argument)
{
    // An argument with no space, tab, newline, vertical tab or quote is passed bare. An empty
    // argument is quoted as "", so it still counts as one argument.
    const std::wstring text = argument.toStdWString();
    if (!text.empty() && text.find_first_of(L" \t\n\v\"") == std::wstring::npos)
        return text;
    std::wstring out = L"\"";
    size_t backslashes = 0;
    for (const wchar_t c : text) {
        // Backslashes are only counted here, because how many get written depends on the character
        // that follows them.
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Before a quote, n backslashes become 2n+1: each one is doubled and one more escapes the
        // quote, so a\"b is written as "a\\\"b". Before any other character, backslashes are
        // written unchanged.
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, L'\\');
    out += L'"';
    return out;
}

// The handle is opened inheritable, so the child receives it through STARTF_USESTDHANDLES. The
// share flags let the test read or delete the file while the child still writes to it.
HANDLE OpenInheritable(const QString& path, DWORD access, DWORD disposition)
{
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const std::wstring name = QDir::toNativeSeparators(path).toStdWString();
    return CreateFileW(name.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
                       disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

} // namespace

TChildRun RunChild(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment,
                   const QString& workingFolder, const QString& stdErrFile, int timeoutMs)
{
    TChildRun run;
    std::wstring line = Quoted(QDir::toNativeSeparators(program));
    for (const QString& argument : arguments)
        line += L' ' + Quoted(argument);
    // CreateProcessW needs a writable command-line buffer, so a NUL-terminated copy is passed.
    std::vector<wchar_t> lineBuffer(line.begin(), line.end());
    lineBuffer.push_back(L'\0');

    // The block holds name=value entries, each ended by a NUL, with one more NUL ending the whole
    // block. It is UTF-16, which is why CREATE_UNICODE_ENVIRONMENT is passed.
    std::wstring block;
    for (const QString& name : environment.keys())
        block += (name + u'=' + environment.value(name)).toStdWString() + L'\0';
    block += L'\0';

    const HANDLE out = OpenInheritable(QStringLiteral("NUL"), GENERIC_WRITE, OPEN_EXISTING);
    const HANDLE err = OpenInheritable(stdErrFile, GENERIC_WRITE, CREATE_ALWAYS);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = INVALID_HANDLE_VALUE;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process{};
    const std::wstring folder = QDir::toNativeSeparators(workingFolder).toStdWString();
    run.Started = CreateProcessW(nullptr, lineBuffer.data(), nullptr, nullptr, TRUE,
                                 CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW, block.data(), folder.c_str(), &startup,
                                 &process);
    // The parent's copies are closed right after the start attempt, because the child holds its
    // own inherited handles.
    for (const HANDLE h : {out, err})
        if (h != INVALID_HANDLE_VALUE)
            CloseHandle(h);
    if (!run.Started)
        return run;
    CloseHandle(process.hThread);
    run.Finished = WaitForSingleObject(process.hProcess, DWORD(timeoutMs)) == WAIT_OBJECT_0;
    // On a timeout the process is terminated with code 1 and awaited for up to 10 s more; Code
    // stays -1.
    if (!run.Finished) {
        TerminateProcess(process.hProcess, 1);
        WaitForSingleObject(process.hProcess, 10000);
    } else {
        DWORD code = 0;
        GetExitCodeProcess(process.hProcess, &code);
        run.Code = int(code);
        // Exit codes from 0x80000000 up to 0xCFFFFFFF count as crashes. The int conversion makes
        // such codes negative.
        run.Crashed = code >= 0x80000000u && code < 0xD0000000u;
    }
    CloseHandle(process.hProcess);
    return run;
}

} // namespace testkit
