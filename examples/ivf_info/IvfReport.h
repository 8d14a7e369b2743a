// The two forms of the tool's report, both written as the walk goes: text
// lines for people (errors and warnings on standard error), or one JSON
// document for scripts (everything on standard output).
#ifndef TALUVO_IVF_INFO_IVF_REPORT_H
#define TALUVO_IVF_INFO_IVF_REPORT_H

#include <cstdio>
#include <string>

#include "IvfWalk.h"

namespace IvfInfo {

// Printable ASCII as it is, any other byte as \xNN.
std::string Printable(const std::string &bytes);

class TextReport : public IvfWalkListener {
public:
    explicit TextReport(std::string path) : mPath(std::move(path)) {}
    void OnHeader(const IvfHeader &header) override;
    void OnFrame(const IvfFrame &frame) override;
    void OnWarning(const std::string &text) override;
    void OnEnd(const IvfSummary &summary, const std::string &error) override;

private:
    void ToStandardError(const std::string &text) const;

    std::string mPath;
};

class JsonReport : public IvfWalkListener {
public:
    explicit JsonReport(std::string path) : mPath(std::move(path)) {}
    void OnHeader(const IvfHeader &header) override;
    void OnFrame(const IvfFrame &frame) override;
    void OnWarning(const std::string &text) override;
    void OnEnd(const IvfSummary &summary, const std::string &error) override;

private:
    void OpenDocument();

    std::string mPath;
    bool mOpened = false;
    bool mFramesOpen = false;
    std::string mWarnings;  // the items of the "warnings" array
};

}  // namespace IvfInfo

#endif
