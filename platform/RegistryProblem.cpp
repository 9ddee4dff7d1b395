/*
 * Turns recorded settings-file problems into single lines of text; the summary is the first
 * problem's description plus a count of the others.
 */
#include <string>

#include "platform/Registry.h"

namespace platform {

std::string DescribeRegistryProblem(const RegistryProblem& problem) {
    std::string text = "Settings file " + problem.file;
    if (problem.line != 0)
        text += ", line " + std::to_string(problem.line);
    return text + ": " + problem.reason;
}

std::string SummarizeRegistryProblems(const std::vector<RegistryProblem>& problems) {
    if (problems.empty())
        return {};
    std::string text = DescribeRegistryProblem(problems.front());
    // Three problems give the first one's text followed by " (and 2 more)".
    if (problems.size() > 1)
        text += " (and " + std::to_string(problems.size() - 1) + " more)";
    return text;
}

}  // namespace platform
