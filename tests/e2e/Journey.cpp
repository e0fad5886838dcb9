#include "Journey.h"

#include <Node.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace test {

Journey::Journey(Backend backend) : fBackend(backend)
{
    mkdir(settings().c_str(), 0700);
    mkdir(files().c_str(), 0700);
}

ProcessResult Journey::run(const std::vector<std::string>& argv,
                           const std::vector<std::string>& script,
                           const std::vector<std::string>& env, const std::string& timeout)
{
    std::string number = std::to_string(++fRuns);
    std::string scriptFile = fDir / ("script" + number);
    std::string transcriptFile = fDir / ("transcript" + number);
    std::string text;
    for (const std::string& line : script)
        text += line + "\n";
    write_file(scriptFile, text);
    write_file(transcriptFile, "");
    std::vector<std::string> all = {"XDG_CONFIG_HOME=" + settings(),
                                    "UI_TRANSCRIPT=" + transcriptFile, "UI_TIMEOUT=" + timeout};
    if (fBackend == Backend::Scripted)
        all.push_back("UI_SCRIPT=" + scriptFile);
    else
        all.insert(all.end(),
                   {"UI_SCRIPT=", "UI_DESKTOP_SCRIPT=" + scriptFile, "QT_QPA_PLATFORM=offscreen"});
    all.insert(all.end(), env.begin(), env.end());
    ProcessResult result = run_process(argv, all, files());
    transcript = read_file(transcriptFile);
    return result;
}

std::string program(const std::string& name) { return build_dir() + "/bin/" + name; }

std::string copy_with_attributes(const std::string& from, const std::string& to)
{
    ProcessResult copied = run_process({"/bin/cp", "-a", from, to});
    EXPECT_EQ(copied.status, 0) << copied.err;
    return to;
}

void store_command(const std::string& image, const std::string& command, uint32_t type)
{
    BNode node(image.c_str());
    ASSERT_EQ(node.InitCheck(), B_OK) << image;
    ASSERT_EQ(node.WriteAttr("sv:command", type, 0, command.data(), command.size()),
              static_cast<ssize_t>(command.size()));
}

} // namespace test
