// nandhost as a user runs it: the binary with its arguments, its exit status, its standard output
// and error, and the files it leaves in the output folder.
#include "CliSupport.h"

namespace {

using namespace clitest;
namespace fs = std::filesystem;
using nlohmann::json;

// Each case writes its job, runs the binary and checks the exit status, the message and the time
// taken. Cases that run job.json with the default arguments also check that the output folder was
// left alone apart from result.json.
TEST_F(Cli, BadInputIsRefusedQuicklyWithAMessageNamingTheProblem)
{
    Image(dir / "image.bin", 1);
    Put(dir / "empty.bin", "");
    // One whole page of 2112 bytes and 888 bytes of a second, so every check for whole pages must
    // refuse it, be it for an image, an OTP image or a device dump.
    Put(dir / "part.bin", std::string(3000, '\xFF'));
    fs::create_directories(dir / "folder");
    {
        std::ofstream big(dir / "huge.bin", std::ios::binary);  // sparse: 3 GB without writing them
        // The seek goes to offset 3000000000 and the one byte put there makes the size 3000000001,
        // the number the message must show. The enclosing scope closes the file before any case
        // runs.
        big.seekp(3'000'000'000LL);
        big.put('\0');
    }
    const std::string sock = R"([{"socket": 1}])";
    const std::string ops = R"(["program"])";
    // The brackets balance, so the nesting depth is the only thing wrong with this value.
    std::string deep = std::string(200000, '[') + std::string(200000, ']');
    struct Case {
        std::string name;
        std::string job;  // written to job.json (empty: the case gives its own arguments)
        // Empty means run job.json --quiet. A case that gives arguments is checked for status,
        // message and time only, even when it also writes a job.
        std::vector<std::string> args;
        std::string message;
    };
    auto job = [&](const std::string& body) { return "{" + body + "}"; };
    // Holds the remaining valid keys and no trailing comma, so a case can put its own key in
    // front, or append one that starts with a comma.
    const std::string base = R"("scheme": 1, "operations": ["program"], "sockets": [{"socket": 1}])";
    // Positions and limits in the messages can be counted by hand. In the job that is not UTF-8,
    // the opening brace is byte 0 and image.bin fills bytes 11 to 19, so 0xFF is at offset 20. In
    // the syntax error, the third line has its stray 1 in column 12. The bit flip limit of 16896
    // is one page, 2112 * 8 bits. A case added here must be wrong in one way only, or another
    // message may come first.
    const std::vector<Case> cases = {
        {"deep nesting", job(R"("image": "image.bin", "scheme": 1, "sockets": [{"socket": 1}], "operations": )" + deep), {},
         "nested deeper than 16 levels"},
        {"empty image path", job(R"("image": "", )" + base), {}, "job.image: the path is empty"},
        {"image a folder", job(R"("image": "folder", )" + base), {}, "the image is not a regular file"},
        {"image /dev/zero", job(R"("image": "/dev/zero", )" + base), {}, "the image is not a regular file"},
        {"job /dev/zero", "", {"run", "/dev/zero"}, "the job file is not a regular file"},
        {"3 GB image", job(R"("image": "huge.bin", )" + base), {}, "holds 3000000001 bytes, more than the"},
        {"NUL in a path", job(R"("image": "image.bin\u0000.txt", )" + base), {}, "the path holds a NUL byte"},
        {"duplicated key", job(R"("image": "image.bin", "image": "other.bin", )" + base), {},
         "key \"image\" given twice in one object"},
        {"misspelt key", job(R"("image": "image.bin", "operation": ["program"], )" + base), {}, "job: unknown key \"operation\""},
        {"empty operations", job(R"("image": "image.bin", "scheme": 1, "operations": [], "sockets": [{"socket": 1}])"), {},
         "job.operations: the list is empty"},
        {"long string", job(R"("image": "image.bin", )" + base + R"(, "options": {"x": ")" + std::string(5000, 'y') + "\"}"),
         {}, "a string longer than 4096 characters: \"" + std::string(39, 'y') + "..."},
        {"bit flips beyond a page", job(R"("image": "image.bin", "scheme": 1, "operations": ["program"],
            "sockets": [{"socket": 1, "faults": [{"kind": "bit_flips", "count": 4294967295}]}])"),
         {}, "bits flipped per page read: 1 to 16896"},
        {"program fail without block", job(R"("image": "image.bin", "scheme": 1, "operations": ["program"],
            "sockets": [{"socket": 1, "faults": [{"kind": "program_fail"}]}])"),
         {}, "program_fail needs a \"block\""},
        {"device dump a folder", job(R"("image": "image.bin", "scheme": 1, "operations": ["program"],
            "sockets": [{"socket": 1, "device": "folder"}])"),
         {}, "the device dump of socket 1 is not a regular file"},
        {"device dump empty", job(R"("image": "image.bin", "scheme": 1, "operations": ["program"],
            "sockets": [{"socket": 1, "device": "empty.bin"}])"),
         {}, "the device dump of socket 1 is empty"},
        {"device dump of part pages", job(R"("image": "image.bin", "scheme": 1, "operations": ["program"],
            "sockets": [{"socket": 1, "device": "part.bin"}])"),
         {}, "holds 3000 bytes, not a whole number of 2112-byte pages"},
        {"image of part pages", job(R"("image": "part.bin", )" + base), {}, "(--pad fills its last page with 0xFF)"},
        {"OTP image of part pages", job(R"("image": "image.bin", "otp_image": "part.bin", )" + base), {},
         "part.bin: the OTP image holds 3000 bytes, not a whole number of 2112-byte pages (--pad fills its last page"},
        {"job not UTF-8", job("\"image\": \"image.bin\xff\", " + base), {}, "job.json: invalid UTF-8 at byte offset 20 (0xFF)"},
        {"number past a double", job(R"("image": "image.bin", )" + base + R"(, "work_space": 1e400)"), {},
         "job.work_space: 1e400 is too large"},
        {"user data size too large", job(R"("image": "image.bin", )" + base + R"(, "job_strings": {"18": "99999999999999999999"})"),
         {}, "job.job_strings[\"18\"]: the user data size \"99999999999999999999\" is too large"},
        {"a key the fault kind does not take", job(R"("image": "image.bin", "scheme": 1, "operations": ["program"],
            "sockets": [{"socket": 1, "faults": [{"kind": "erase_fail", "block": 2, "page": 1}]}])"),
         {}, "job.sockets[0].faults[0]: fault \"erase_fail\" takes no key \"page\" (it takes \"block\")"},
        {"a bad block listed twice", job(R"("image": "image.bin", "scheme": 1, "operations": ["program"],
            "sockets": [{"socket": 1, "bad_blocks": [4, 4]}])"),
         {}, "job.sockets[0].bad_blocks: block 4 listed twice"},
        {"number given as a string", job(R"("image": "image.bin", )" + base + R"(, "options": {"Verify Level": "high"})"),
         {}, "option \"Verify Level\" is given as a string, but it is read as a number"},
        {"no such job", "", {"run", "missing.json"}, "missing.json: cannot open the job file"},
        {"JSON syntax error", "{\n  \"image\": \"image.bin\",\n  \"scheme\" 1}", {},
         "job.json: not valid JSON at line 3, column 12: syntax error"},
        {"unknown flag", job(R"("image": "image.bin", )" + base), {"run", "job.json", "--verbose"}, "unknown option --verbose"},
        {"gen-image into a full disk", "", {"gen-image", "/dev/full", "4"}, "writing /dev/full failed"},
        {"gen-image bad count", "", {"gen-image", "x.img", "4x"}, "BLOCKS must be 1 to 2048"},
    };
    // An earlier run's files in the output folder, and one of the user's: a refused job leaves
    // them as they were and replaces only result.json, which names the earlier run's files.
    const fs::path out = dir / "out" / "job";
    fs::create_directories(out);
    Put(out / "socket-1.bin", "earlier dump");
    Put(out / "eventlog.txt", "earlier log");
    Put(out / "notes.txt", "mine");
    // The list is what tells an earlier run's files from the user's: notes.txt is left out of it,
    // and must therefore not turn up in earlier_run_files below.
    Put(out / ".nandhost-files", "socket-1.bin\neventlog.txt\nresult.json\n");
    // The test does not create .nandhost-lock itself; the run leaves it, and it stays in the
    // folder afterwards.
    const std::set<std::string> folder = {".nandhost-files", ".nandhost-lock", "eventlog.txt", "notes.txt", "result.json",
                                          "socket-1.bin"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.job.empty()) Put(dir / "job.json", c.job);
        // Put back to completed before each case, so the error state read below can only come from
        // this run and not from the case before.
        Put(out / "result.json", R"({"state": "completed"})");
        const auto args = c.args.empty() ? std::vector<std::string>{"run", "job.json", "--quiet"} : c.args;
        const auto r = Run(args);
        EXPECT_EQ(r.rc, 2) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // The 5000-character string and the 400000 brackets would go far past this limit if a
        // message quoted them whole.
        EXPECT_LT(r.err.size(), 600u) << "messages quote a short prefix of a value";
        // A build with the address sanitizer runs slower, so the time limit holds only without it.
        if (!kSanitized) {
            EXPECT_LT(r.seconds, 1.0);
        }
        if (!c.args.empty()) continue;  // not a run into out/job
        EXPECT_EQ(Entries(out), folder);
        EXPECT_EQ(Slurp(out / "socket-1.bin"), "earlier dump");
        EXPECT_EQ(Slurp(out / "eventlog.txt"), "earlier log");
        // A refused run leaves the list as it was too, which also lets the next case start from
        // the same folder without setting it up again.
        EXPECT_EQ(Listed(out), (std::set<std::string>{"socket-1.bin", "eventlog.txt", "result.json"}));
        const json j = ResultOf("out/job");
        EXPECT_EQ(j["state"], "error");
        EXPECT_EQ(j["exit_code"], 2);
        // The list without result.json, in the list's own order, since JSON arrays compare element
        // by element.
        EXPECT_EQ(j["earlier_run_files"], json({"socket-1.bin", "eventlog.txt"}));
        if (j.contains("error")) {
            // Compares the whole of standard error, so the message in result.json and the one the
            // user sees are the same text and nothing else is printed.
            EXPECT_EQ("nandhost: " + j["error"].get<std::string>() + "\n", r.err);
        }
    }
    fs::remove_all(out);
    // A result.json the run cannot put in place (a folder of that name) is a failed write.
    Job("job.json", ops);
    fs::remove_all(dir / "out" / "job");
    // The job itself is valid here, so the exit status of 2 comes from the failed write of the
    // result alone.
    fs::create_directories(dir / "out" / "job" / "result.json");
    const auto r = Run({"run", "job.json", "--quiet"});
    EXPECT_EQ(r.rc, 2);
    EXPECT_NE(r.err.find("result.json: cannot write"), std::string::npos) << r.err;
}

TEST_F(Cli, HelpVersionSchemesAndOptions)
{
    auto r = Run({"--help"});
    EXPECT_EQ(r.rc, 0);
    EXPECT_NE(r.out.find("usage: nandhost run JOB.json"), std::string::npos);
    EXPECT_TRUE(r.err.empty());
    r = Run({"run", "-h"});
    EXPECT_EQ(r.rc, 0);
    EXPECT_NE(r.out.find("--allow-unwritten"), std::string::npos);
    r = Run({"--version"});
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.out.rfind("nandhost ", 0), 0u);
    // With no arguments the usage goes to standard error with status 2, whereas help that was
    // asked for goes to standard output with status 0.
    r = Run({});
    EXPECT_EQ(r.rc, 2);
    EXPECT_NE(r.err.find("usage:"), std::string::npos);

    // Schemes: a header, then sorted by ID with the source file beside each.
    r = Run({"schemes"});
    ASSERT_EQ(r.rc, 0);
    std::istringstream lines(r.out);
    std::string line;
    std::getline(lines, line);
    EXPECT_NE(line.find("ID  name"), std::string::npos) << line;
    EXPECT_NE(line.find("source file"), std::string::npos) << line;
    // Starting at -1 lets an ID of 0 pass the first comparison.
    int last = -1, rows = 0;
    while (std::getline(lines, line)) {
        int id = 0;
        char name[64];
        // A row has its ID right-aligned in four columns, then two spaces and the name; other
        // lines are passed over. The length is tested first because compare throws when its start
        // lies past the end of the string. The limit of 63 characters leaves room for the
        // terminator in name, which receives only the first word.
        if (line.size() < 6 || line.compare(4, 2, "  ") != 0 || std::sscanf(line.c_str(), "%d %63s", &id, name) != 2) continue;
        // Strictly greater, so an ID listed twice fails as well as one out of order.
        EXPECT_GT(id, last) << line;
        last = id;
        ++rows;
    }
    // Without a count of rows, a changed layout that the loop no longer recognises would pass with
    // nothing checked.
    EXPECT_GT(rows, 10);
    EXPECT_NE(r.out.find("   1  Skip Bad Blocks"), std::string::npos);
    EXPECT_NE(r.out.find("BBMgr_Skip\n"), std::string::npos);
    // The family folder beside each source file, and the display names two IDs share marked.
    EXPECT_NE(r.out.find("bbm                        BBMgr_Skip\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  51  Voicemate2 [also 65] "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("schemes/partition_tables   BBMgr_Voicemate2_1_27\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" 149  Skip with Partition style [also 66, 120] "), std::string::npos) << r.out;
    // The counterpart of the two marked names above: scheme 39 must carry no mark.
    EXPECT_EQ(r.out.find("  39  Skip PalmOne [also"), std::string::npos) << r.out;

    // options: an unknown ID points to the list; a scheme that cannot run here says why, exit 0.
    r = Run({"options", "999"});
    EXPECT_EQ(r.rc, 2);
    EXPECT_NE(r.err.find("scheme 999 is not a registered scheme (nandhost schemes lists them)"), std::string::npos) << r.err;
    // The ID is registered, so this is an answer and not a mistake: the reason goes to standard
    // output with status 0, unlike the unknown ID before it.
    r = Run({"options", "283"});
    EXPECT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(r.out.rfind("scheme 283 cannot run on this device: its mark at spare position 90 lies beyond the 64-byte "
                          "spare area",
                          0),
              0u)
        << r.out;

    // Scheme 116 needs its 48 partition keys, listed as three numbered lines; the engine's own
    // options are optional.
    r = Run({"options", "116"});
    ASSERT_EQ(r.rc, 0) << r.err;
    // The 48 keys are 16 partitions with three keys each; the listing folds the partition number
    // into N and gives its range once.
    for (const char* k : {"Start", "End", "Length"}) {
        const std::string key = "  \"QMP Partition N " + std::string(k) + "\"  number  required; ";
        EXPECT_NE(r.out.find(key), std::string::npos) << key;
    }
    EXPECT_NE(r.out.find("N: 1-16 (the listing's values read N = 1-16)\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  \"Verify Level\"  number  absent: 100; accepted: 10, 25, 50 or 100"), std::string::npos) << r.out;
    // The total counts the three folded lines, not the 48 keys they stand for.
    EXPECT_NE(r.out.find(", 3 required"), std::string::npos) << r.out;
}

TEST_F(Cli, OptionMistakesAreNamed)
{
    Image(dir / "image.bin", 2);
    // A misspelt option is read by nothing: the job is refused before its first operation, naming
    // the option it comes closest to.
    Job("levl.json", R"(["program"])", R"([{"socket": 1}])", R"(, "options": {"Verify Levl": 25})");
    auto r = Run({"run", "levl.json", "--quiet"});
    EXPECT_EQ(r.rc, 2) << r.err;
    EXPECT_NE(r.err.find("option \"Verify Levl\" is read by nothing in this job (did you mean \"Verify Level\"?)"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(ResultOf("out/levl")["state"], "error");
    // An empty list shows that the refusal came before the erase or program stage was even
    // recorded.
    EXPECT_EQ(ResultOf("out/levl")["operations"].size(), 0u);

    // A scheme that needs many options names every one the job lacks in one run.
    Put(dir / "qmp.json", R"({"image": "image.bin", "scheme": 116, "operations": ["program"], "sockets": [{"socket": 1}],
        "options": {"QMP Partition 1 Start": 0}})");
    r = Run({"run", "qmp.json", "--quiet"});
    EXPECT_EQ(r.rc, 2);
    EXPECT_NE(r.err.find("the job lacks 47 required options: \"QMP Partition 1 End\""), std::string::npos) << r.err;
    const json j = ResultOf("out/qmp");
    EXPECT_EQ(j["state"], "error");
    EXPECT_EQ(j["missing_options"].size(), 47u);
    // The socket gets a verdict of its own although nothing ran on it, so a reader of the sockets
    // alone still sees the error.
    EXPECT_EQ(j["sockets"][0]["verdict"], "error");
}

TEST_F(Cli, AUsedFolderKeepsOnlyThisRunsFiles)
{
    Image(dir / "image.bin", 6);
    const fs::path out = dir / "out" / "job";
    fs::create_directories(out);
    // An earlier run's files, as its list names them, and files of the user's own.
    for (const char* f : {"read-2.bin", "socket-3.bin", "socket-3.otp.bin", "record-4.txt"}) Put(out / f, "old");
    Put(out / "result.json", R"({"state": "completed", "sockets": [{"verdict": "pass"}]})");
    // The list names notes.txt, which no run writes, while read-4.bin has the name of a run's file
    // but is not listed. Both must survive, so neither being listed nor having such a name is
    // enough on its own for a file to be removed.
    Put(out / ".nandhost-files", "read-2.bin\nsocket-3.bin\nsocket-3.otp.bin\nrecord-4.txt\nresult.json\nnotes.txt\n");
    Put(out / "notes.txt", "mine");
    Put(out / "read-4.bin", "mine too");
    // Bad blocks on two sockets: the placement runs around them.
    Job("job.json", R"(["erase", "program", "verify", "read"])",
        R"([{"socket": 1, "bad_blocks": [2]}, {"socket": 2, "bad_blocks": [0, 4]}, {"socket": 3}])");
    auto r = Run({"run", "job.json", "--quiet"});
    ASSERT_EQ(r.rc, 1) << r.out << r.err;  // socket 2 fails at power-up: its block 0 is bad
    // It was listed and this run does not write it again, since socket 2 never reaches its read;
    // record-4.txt goes likewise, as the job has no socket 4.
    EXPECT_FALSE(fs::exists(out / "read-2.bin"));
    EXPECT_FALSE(fs::exists(out / "record-4.txt"));
    EXPECT_TRUE(fs::exists(out / "socket-3.bin"));  // this run's own
    EXPECT_EQ(Slurp(out / "notes.txt"), "mine");
    EXPECT_EQ(Slurp(out / "read-4.bin"), "mine too");
    // The list now names what this run wrote.
    const std::string listed = Slurp(out / ".nandhost-files");
    EXPECT_NE(listed.find("socket-3.bin\n"), std::string::npos) << listed;
    EXPECT_EQ(listed.find("read-2.bin"), std::string::npos) << "socket 2 failed at power-up: not read";
    EXPECT_EQ(listed.find("read-4.bin"), std::string::npos) << listed;
    EXPECT_FALSE(fs::exists(out / "result.json.tmp"));
    json j = ResultOf("out/job");
    EXPECT_EQ(j["state"], "completed");
    ASSERT_EQ(j["sockets"].size(), 3u);
    // Six image blocks around bad block 2: blocks 0 and 1 stay in place, and from image block 2 on
    // each lands one block higher, so 2-5 go to 3-6. Index 0 is socket 1, as the results follow
    // the order of the job.
    EXPECT_EQ(j["sockets"][0]["placement"]["runs"],
              json::parse(R"([{"image_first": 0, "image_last": 1, "device_first": 0, "device_last": 1},
                              {"image_first": 2, "image_last": 5, "device_first": 3, "device_last": 6}])"));
    EXPECT_EQ(j["sockets"][0]["placement"]["skipped_bad"], json({2}));
    EXPECT_EQ(j["sockets"][2]["placement"]["summary"], "image blocks 0-5 -> device 0-5");
    EXPECT_NE(r.out.find("socket 1: image blocks 0-1 -> device 0-1, 2-5 -> device 3-6, skipped 2"), std::string::npos)
        << r.out;
    // Socket 2 failed at power-up: its other operations say they never ran, and why.
    EXPECT_EQ(j["sockets"][1]["verdict"], "fail");
    // Index 1 is the program step, the first one after the erase.
    EXPECT_EQ(j["sockets"][1]["operations"][1]["state"], "skipped");
    EXPECT_NE(r.out.find("  2     2        -      -        -       -     FAIL"), std::string::npos) << r.out;
    // The dump holds the blocks the job touched, not the whole device.
    EXPECT_EQ(fs::file_size(out / "socket-1.bin"), 7u * 64 * 2112);

    // A run that cannot start leaves no earlier result behind, and the earlier run's other files
    // as they were: its result.json names them.
    const auto earlier = Entries(out);
    // The same job file name leads to the same output folder, out/job, which is what makes the
    // first run the earlier one.
    Put(dir / "job.json", R"({"image": "gone.bin", "scheme": 1, "operations": ["program"], "sockets": [{"socket": 1}]})");
    r = Run({"run", "job.json", "--quiet"});
    EXPECT_EQ(r.rc, 2);
    j = ResultOf("out/job");
    EXPECT_EQ(j["state"], "error");
    EXPECT_NE(j["error"].get<std::string>().find("gone.bin: cannot open the image"), std::string::npos);
    EXPECT_EQ(Entries(out), earlier);
    EXPECT_EQ(fs::file_size(out / "socket-1.bin"), 7u * 64 * 2112);
    // The list includes result.json, which this run has just replaced, hence one less.
    EXPECT_EQ(j["earlier_run_files"].size(), Listed(out).size() - 1) << j.dump();
}

TEST_F(Cli, AnInterruptedRunStopsAtTheNextOperationAndSaysSo)
{
    Image(dir / "image.bin", 2);
    std::string ops = "[";
    // Twelve erases stand before the program step, so plenty of operations are still to come when
    // the signal arrives after the first of them.
    for (int i = 0; i < 12; ++i) ops += "\"erase\", ";
    ops += "\"program\"]";
    Job("job.json", ops);
    bool sent = false;
    // Run without --quiet, because the callback relies on the progress lines. It is called while
    // standard error is still being read, before the child is waited for, so the pid still belongs
    // to it.
    const auto r = Run({"run", "job.json"}, [&](const std::string& line, pid_t pid) {
        if (!sent && line.find("erase") != std::string::npos && line.find("done") != std::string::npos) {
            kill(pid, SIGINT);
            // Keeps it to one signal, as later erases may still report that they are done.
            sent = true;
        }
    });
    // If the wording of the progress lines changes, no signal is sent and the run completes;
    // stopping here shows that cause first.
    ASSERT_TRUE(sent) << r.err;
    // 130 is 128 + 2, the number of SIGINT. RunNandhost gives the same value for a child killed by
    // the signal, so it is the result.json checked next that proves the run ended in order.
    EXPECT_EQ(r.rc, 130) << r.err;
    EXPECT_NE(r.err.find("interrupted"), std::string::npos) << r.err;
    const json j = ResultOf("out/job");
    EXPECT_EQ(j["state"], "interrupted");
    const auto& steps = j["sockets"][0]["operations"];
    ASSERT_EQ(steps.size(), 13u);
    // Only the first and last steps are certain: the first erase was done before the signal, and
    // the program step is the furthest away. Where the run stops between them depends on timing.
    EXPECT_EQ(steps[0]["state"], "pass");
    EXPECT_EQ(steps[12]["state"], "skipped");
    EXPECT_EQ(steps[12]["why"], "the run was interrupted before it");
    // The device dump is still written after an interruption.
    EXPECT_TRUE(fs::exists(dir / "out" / "job" / "socket-1.bin"));
}

// Progress lines go to standard error, terminal or not, for the long operations; --quiet stops them.
TEST_F(Cli, ProgressLinesUnlessQuiet)
{
    Image(dir / "image.bin", 2);
    Job("job.json", R"(["erase", "blankcheck", "program", "verify", "read"])");
    auto r = Run({"run", "job.json"});
    EXPECT_EQ(r.rc, 0) << r.err;
    for (const char* op : {"erase", "blankcheck", "program", "verify", "read 1"})
        EXPECT_NE(r.err.find(std::string("nandhost: ") + op), std::string::npos) << op << "\n" << r.err;
    r = Run({"run", "job.json", "--quiet"});
    // Both runs must succeed, so the silence of the second is that of a complete run and not of
    // one that stopped early.
    EXPECT_EQ(r.rc, 0);
    EXPECT_TRUE(r.err.empty()) << r.err;
}

// The full device: scheme 1 keeps 80 blocks in reserve, so a 2048-block image does not fit. The
// check comes before anything is programmed; allowed, the job runs and names the 80 blocks.
TEST_F(Cli, AFullDeviceImageSchemeOneCannotHoldIsRefused)
{
    if (kSanitized) GTEST_SKIP() << "full-device image: Release build only";
    auto r = Run({"gen-image", "image.bin", "2048"});
    ASSERT_EQ(r.rc, 0) << r.err;
    // The job only erases, yet it is refused below: the check looks at what the scheme can hold,
    // not at whether the job programs.
    Job("job.json", R"(["erase"])", R"([{"socket": 1}, {"socket": 3, "bad_blocks": [7]}])");
    r = Run({"run", "job.json", "--quiet"});
    EXPECT_EQ(r.rc, 2);
    // 2048 - 80 leaves 1968 blocks, numbered 0 to 1967, so the data left over is in blocks
    // 1968-2047. Sockets with the same finding share one message.
    EXPECT_NE(r.err.find("sockets 1, 3: scheme 1 programs 1968 blocks; image blocks 1968-2047 hold data"), std::string::npos)
        << r.err;
    EXPECT_EQ(ResultOf("out/job")["state"], "error");
    r = Run({"run", "job.json", "--quiet", "--allow-unwritten", "--dump-range", "0-0"});
    EXPECT_EQ(r.rc, 0) << r.err;
    // The finding that refused the job before is now a warning on standard output, and the status
    // is 0.
    EXPECT_NE(r.out.find("warning: image data the scheme will not write: sockets 1, 3: scheme 1 programs 1968 blocks"),
              std::string::npos)
        << r.out;
    const json j = ResultOf("out/job");
    // Socket 3 also leaves out exactly 80 blocks: its bad block is made up for from the reserve
    // and does not reduce the 1968 the scheme programs.
    EXPECT_EQ(j["sockets"][1]["placement"]["left_out"].size(), 80u);
    // Bad block 7 moves everything from image block 7 on up by one, so the last programmed block,
    // 1967, lands on device block 1968.
    EXPECT_EQ(j["sockets"][1]["placement"]["summary"],
              "image blocks 0-6 -> device 0-6, 7-1967 -> device 8-1968, skipped 7; scheme 1 programs 1968 blocks; "
              "image blocks 1968-2047 are beyond them");
}

}  // namespace
