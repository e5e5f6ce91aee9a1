<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>Application</name>
    <message>
        <source>tessorin: cannot start the window system &quot;%1&quot; named by QT_QPA_PLATFORM; unset it, or use tessorin-cli for headless runs.</source>
        <translation>tessorin: 无法启动 QT_QPA_PLATFORM 指定的窗口系统“%1”；请取消设置该变量，或使用 tessorin-cli 在没有显示器的环境中运行。</translation>
    </message>
    <message>
        <source>tessorin: no display found (DISPLAY is not set); set DISPLAY, or use tessorin-cli for headless runs.</source>
        <translation>tessorin: 找不到显示器（未设置 DISPLAY）；请设置 DISPLAY，或使用 tessorin-cli 在没有显示器的环境中运行。</translation>
    </message>
    <message>
        <source>tessorin: cannot connect to the display &quot;%1&quot;; set DISPLAY to a running display, or use tessorin-cli for headless runs.</source>
        <translation>tessorin: 无法连接到显示器“%1”；请将 DISPLAY 设为正在运行的显示器，或使用 tessorin-cli 在没有显示器的环境中运行。</translation>
    </message>
</context>
<context>
    <name>CliOptions</name>
    <message>
        <source>success</source>
        <translation>成功</translation>
    </message>
    <message>
        <source>usage error (a message and the usage line on stderr)</source>
        <translation>用法错误（标准错误输出中给出说明和用法行）</translation>
    </message>
    <message>
        <source>a picture could not be opened (the reason is printed; the others ran)</source>
        <translation>有图像无法打开（会输出原因；其他图像照常运行）</translation>
    </message>
    <message>
        <source>an effect library could not be loaded</source>
        <translation>无法加载效果库</translation>
    </message>
    <message>
        <source>the result or the difference picture could not be written</source>
        <translation>无法写入结果图像或差异图像</translation>
    </message>
    <message>
        <source>the effect reported a failure (the reason is printed)</source>
        <translation>效果报告失败（会输出原因）</translation>
    </message>
    <message>
        <source>--fail-if-slower: B is slower than A beyond PCT on some picture</source>
        <translation>--fail-if-slower：在某张图像上 B 比 A 慢，且超出 PCT</translation>
    </message>
    <message>
        <source>--fail-if-look-changed: the two builds&apos; results differ in a pixel</source>
        <translation>--fail-if-look-changed：两个版本的结果有像素不同</translation>
    </message>
    <message>
        <source>--check: the library broke a promise of corvexa.h</source>
        <translation>--check：效果库违反了 corvexa.h 的某项约定</translation>
    </message>
    <message>
        <source>an effect build crashed, hung or ended its process (the failure is
      printed; the other pictures ran)</source>
        <translation>某个效果版本崩溃、挂起或结束了自己的进程（会输出失败情况；
      其他图像照常运行）</translation>
    </message>
    <message>
        <source>line lengths for the effect, 1 to %1: one (8), a list (6,8,20)
or a range (6..20) (default %2)</source>
        <translation>效果的线条长度，1 到 %1：一个值 (8)、列表 (6,8,20)
或范围 (6..20)（默认 %2）</translation>
    </message>
    <message>
        <source>timed runs per picture and length (and per build), 1 to %1
(default 1; under --compare: until the verdict is clear)</source>
        <translation>每张图像、每个长度（及每个版本）计时运行的次数，1 到 %1
（默认 1；使用 --compare 时：直到结论明确）</translation>
    </message>
    <message>
        <source>write the last result as PNG under exactly this name
(one picture only)</source>
        <translation>把最后的结果以 PNG 格式写入正是这个名称的文件
（仅限一张图像）</translation>
    </message>
    <message>
        <source>use this effect library file instead of the installed one</source>
        <translation>使用此效果库文件，而不是已安装的效果库</translation>
    </message>
    <message>
        <source>compare with this other build of the library (B; the first is A)</source>
        <translation>与该库的另一个版本比较（B；第一个为 A）</translation>
    </message>
    <message>
        <source>with --compare: write the difference of the last results as PNG
(one picture only)</source>
        <translation>与 --compare 一起使用：把最后两个结果的差异写成 PNG
（仅限一张图像）</translation>
    </message>
    <message>
        <source>with --compare: the most seconds per picture and length (default %1)</source>
        <translation>与 --compare 一起使用：每张图像、每个长度最多用时的秒数（默认 %1）</translation>
    </message>
    <message>
        <source>with --compare: the noise threshold in percent (default %1)</source>
        <translation>与 --compare 一起使用：噪声阈值，单位为百分比（默认 %1）</translation>
    </message>
    <message>
        <source>with --compare: exit with status %1 when B is slower than A
beyond PCT percent on any picture (measuring until
that is decided or the budget is spent)</source>
        <translation>与 --compare 一起使用：在任一图像上 B 比 A 慢且超出 PCT 百分比时，
以状态 %1 退出（一直测量，直到能够判定
或时间预算用完）</translation>
    </message>
    <message>
        <source>with --compare: exit with status %1 when any pixel differs</source>
        <translation>与 --compare 一起使用：有任何像素不同时以状态 %1 退出</translation>
    </message>
    <message>
        <source>with --compare: write a self-contained HTML report (plots, pictures,
the machine, both libraries)</source>
        <translation>与 --compare 一起使用：写出一个独立的 HTML 报告（图表、图像、
机器、两个库）</translation>
    </message>
    <message>
        <source>print one JSON document instead of the text lines</source>
        <translation>输出一个 JSON 文档，而不是文本行</translation>
    </message>
    <message>
        <source>check the library against every promise of corvexa.h instead
(one line per promise; no PICTURE)</source>
        <translation>改为逐项检查效果库是否遵守 corvexa.h 的每项约定
（每项约定一行；不需要图像）</translation>
    </message>
    <message>
        <source>show this text</source>
        <translation>显示此说明</translation>
    </message>
    <message>
        <source>usage: tessorin-cli</source>
        <translation>用法：tessorin-cli</translation>
    </message>
    <message>
        <source>PICTURE...</source>
        <translation>图像...</translation>
    </message>
    <message>
        <source>--%1 takes a whole number from %2 to %3, not &quot;%4&quot;.</source>
        <translation>--%1 需要 %2 到 %3 之间的整数，而不是“%4”。</translation>
    </message>
    <message>
        <source>--%1 takes a number from %2 to %3, not &quot;%4&quot;.</source>
        <translation>--%1 需要 %2 到 %3 之间的数，而不是“%4”。</translation>
    </message>
    <message>
        <source>--length takes lengths from 1 to %1: one (8), a list (6,8,20) or a rising range (6..20), not &quot;%2&quot;.</source>
        <translation>--length 需要 1 到 %1 之间的长度：一个值 (8)、列表 (6,8,20) 或递增的范围 (6..20)，而不是“%2”。</translation>
    </message>
    <message>
        <source>--%1 needs a file name.</source>
        <translation>--%1 需要一个文件名。</translation>
    </message>
    <message>
        <source>No picture was given.</source>
        <translation>没有指定图像。</translation>
    </message>
    <message>
        <source>--%1 needs --compare: it is about two builds.</source>
        <translation>--%1 需要与 --compare 一起使用：它针对两个版本。</translation>
    </message>
    <message>
        <source>--output and --diff write one file, so they take one picture, not %1.</source>
        <translation>--output 和 --diff 只写一个文件，因此只能用于一张图像，而不是 %1 张。</translation>
    </message>
    <message>
        <source>

Opens each PICTURE in turn (any format the program reads, decided by content), runs
the pencil-drawing effect over it K times and prints each run&apos;s time as the window&apos;s
caption text, then one summary line per picture:
  runs=K min=... median=... max=... ms size=WxH picture=NAME
A picture that cannot be opened is reported and skipped.

With --compare OTHER the library (A) and the other build (B) run on the same
picture side by side, each reading its own copy and writing a result of its own:
one uncounted warm-up call each, then rounds of one A block and one B block in
balanced order (A B, B A, A B, ...), each round in a fresh pair of effect hosts.
A block is 5 back-to-back calls of one build of which the first is not counted,
and is followed by a 2 ms pause in which its threads go to sleep. A block whose
threads waited for a core (as the kernel counts it) longer than 3% of its time
is not counted and is measured again;
when the budget runs out with the verdict unclear after as many blocks measured
again as counted, the verdict says the machine was busy, and how busy.
Each round gives one ratio, B&apos;s median over A&apos;s; the ratio printed is the
median of these, with a 95% interval from their order statistics (the sign
test), which holds whatever the times&apos; distribution.
The verdict: slower (or faster) when the whole interval lies above (below) 1 and
the ratio is beyond 1 +- the threshold; same when the whole interval lies within
1 +- the threshold; unclear otherwise. Without --runs the rounds go on until the
verdict is clear (looked at after 8, 12, 16, 24, 32, ... rounds) or the budget
is spent; --runs K fixes the counted runs per build. With several pictures or
lengths a last line gives the geometric mean of the ratios, its interval (from
the geometric means of the ends) and its verdict. Also printed: how the last
results differ: the largest pixel difference, the mean, the pixels that differ.
--diff draws that difference: black where the results agree, else a grey rising
with the difference, from 88 for one level to 255. --report writes one HTML page
that needs no network: per picture and length every call of both builds on one
time axis, the ratio with its interval against the threshold band, the verdict;
the source, both results and their difference, with a 1:1 crop where they
differ most when any pixel does; the machine and both library files.

For scripts: with --fail-if-slower PCT the rounds go on until the interval
lies wholly above 1 + PCT/100 (the gate fails: exit status 7, and the verdict
says slower beyond PCT) or wholly below it (the gate passes) as well as the
verdict is clear, or the budget is spent; a gate that could not decide leaves
the verdict unclear and does not fail (a larger --budget may decide it).
--fail-if-look-changed exits with status 8 when any pixel differs.

--json prints one JSON document instead of the text (schemaVersion 2): per
picture and length its name, size, line length, every counted run&apos;s time in ms,
min, median and max, and under --compare the other build&apos;s figures, the ratio,
its interval, the verdict, every block in run order, the ratio of each round
and the difference; the threshold and, for several, the summary.

%1
The effect library libcorvexa.so is loaded from the program&apos;s folder or, when it
is not there, from %2 relative to it (the library folder of an installation);
--library, or else the environment variable %3, names another file.
Each build runs in a process of its own, tessorin-effect-host, which loads a
private copy of the file (taken at its first run; a file copied over the
library later changes nothing) and times each call there, around the effect
alone. A build that crashes, or whose call takes longer than the limit
(--effect-timeout, by default the larger of 10 s and 20 times its longest call
so far), is reported for that picture as a failure line naming the signal or
the limit and the line length; its host is ended and the next picture runs in
a new one. The exit status is then %5.

Exit statuses (of the first failure when several pictures fail):
%4
Examples:
  tessorin-cli --runs 50 photo.jpg scan.png
  tessorin-cli --library old/libcorvexa.so --compare new/libcorvexa.so \
               --length 6,8,20 --fail-if-slower 3 --diff difference.png sample.jpg
  tessorin-cli --json --runs 20 --length 12 *.jpg &gt; times.json
</source>
        <translation>

依次打开每个“图像”（程序能读取的任何格式，按内容判断），在其上运行铅笔画效果
K 次，把每次运行的用时按窗口标题的文字输出，然后每张图像输出一行汇总：
  runs=K min=... median=... max=... ms size=WxH picture=NAME
无法打开的图像会给出报告并跳过。

使用 --compare OTHER 时，效果库 (A) 和另一个版本 (B) 在同一张图像上并排运行，
各自读取自己的副本，写出自己的结果：先各有一次不计入的预热调用，然后按平衡的
顺序（A B、B A、A B ……）进行若干轮，每轮一个 A 块和一个 B 块，每一轮都在一对新的
效果宿主进程中进行。一个块是同一版本
连续 5 次调用，其中第一次不计入；每个块之后有 2 ms 的停顿，让它的线程进入睡眠。
若一个块的线程等待处理器核心的时间（按内核的统计）超过其用时的 3%，该块不计入
并重新测量；若时间预算用完时结论仍不明确，且重新测量的块与计入的块一样多，
结论会说明机器繁忙以及繁忙的程度。
每一轮给出一个比值，即 B 的中位数与 A 的中位数之比；输出的比值是这些比值的
中位数，附带由其顺序统计量得出的 95% 区间（符号检验），无论用时服从什么分布
都成立。
结论：整个区间高于（低于）1，且比值超出 1 ± 阈值时为更慢（或更快）；整个区间
都在 1 ± 阈值之内时为相同；否则为不明确。不使用 --runs 时，各轮一直进行到结论
明确（在第 8、12、16、24、32 …… 轮之后查看）或时间预算用完；--runs K 固定每个
版本计入的运行次数。有多张图像或多个长度时，最后一行给出各比值的几何平均数、
其区间（由区间两端的几何平均数得出）及其结论。另外还会输出最后两个结果的差异：
最大的像素差、平均差、不同的像素数。
--diff 画出该差异：结果相同处为黑色，否则为随差异增大的灰色，从相差一级的 88
到 255。--report 写出一个无需网络的 HTML 页面：每张图像、每个长度下两个版本的
每次调用都在同一条时间轴上，比值及其区间与阈值带对照，以及结论；源图像、两个
结果及其差异，有像素不同时附上差异最大处的 1:1 局部；机器和两个库文件。

供脚本使用：使用 --fail-if-slower PCT 时，各轮一直进行到区间完全高于
1 + PCT/100（检查不通过：退出状态 7，结论为慢于 PCT 以上）或完全低于它（检查
通过）并且结论明确，或时间预算用完；无法判定的检查使结论为不明确，不算失败
（更大的 --budget 也许能够判定）。
--fail-if-look-changed 在有任何像素不同时以状态 8 退出。

--json 输出一个 JSON 文档而不是文本（schemaVersion 2）：每张图像、每个长度的
名称、尺寸、线条长度、每次计入运行的用时（毫秒）、最小值、中位数和最大值；使用
--compare 时还有另一个版本的数据、比值、其区间、结论、按运行顺序排列的每个块、
每一轮的比值以及差异；阈值，以及有多项时的汇总。

%1
效果库 libcorvexa.so 从程序所在的文件夹加载；不在那里时，从相对于它的 %2 加载
（安装目录中的库文件夹）；--library 或环境变量 %3 可以指定其他文件。
每个版本在自己的进程 tessorin-effect-host 中运行，该进程加载文件的私有副本
（在第一次运行时复制；之后复制到库上的文件不会改变任何东西），并在那里只围绕
效果本身为每次调用计时。某个版本崩溃，或者一次调用超过时限（--effect-timeout，
默认为 10 s 与它迄今最长调用的 20 倍中较大者）时，会为该图像输出一行失败信息，
写明信号或时限以及线条长度；它的宿主进程被结束，下一张图像在新的进程中运行。
这时退出状态为 %5。

退出状态（有多张图像失败时为第一个失败的状态）：
%4
示例：
  tessorin-cli --runs 50 photo.jpg scan.png
  tessorin-cli --library old/libcorvexa.so --compare new/libcorvexa.so \
               --length 6,8,20 --fail-if-slower 3 --diff difference.png sample.jpg
  tessorin-cli --json --runs 20 --length 12 *.jpg &gt; times.json
</translation>
    </message>
</context>
<context>
    <name>CommandLine</name>
    <message>
        <source>Show this help and exit.</source>
        <translation>显示此帮助并退出。</translation>
    </message>
    <message>
        <source>Show the version and exit.</source>
        <translation>显示版本并退出。</translation>
    </message>
    <message>
        <source>Run this effect library file instead of the installed one.</source>
        <translation>运行此效果库文件，而不是已安装的效果库。</translation>
    </message>
    <message>
        <source>Also run this effect library file on every run and compare its results and times.</source>
        <translation>每次运行时同时运行此效果库文件，并比较两者的结果和用时。</translation>
    </message>
    <message>
        <source>Only one picture can be opened; %1 were named.</source>
        <translation>只能打开一张图像，但指定了 %1 张。</translation>
    </message>
    <message>
        <source>--library needs the name of a library file.</source>
        <translation>--library 需要一个库文件的名称。</translation>
    </message>
    <message>
        <source>--compare needs the name of a library file.</source>
        <translation>--compare 需要一个库文件的名称。</translation>
    </message>
    <message>
        <source>Try &apos;tessorin --help&apos; for more information.</source>
        <translation>运行“tessorin --help”可了解更多信息。</translation>
    </message>
    <message>
        <source>Do not watch the library files named for a new build; R still loads one by hand.</source>
        <translation>不监视所指定的库文件是否有新构建；仍可按 R 手动加载。</translation>
    </message>
    <message>
        <source>Usage: tessorin [options] [PICTURE]

Shows PICTURE, or the built-in sample when none is named, beside its pencil drawing,
and times each run of the effect. A picture that cannot be opened is reported and
the sample is shown instead. Needs a display; for headless runs use tessorin-cli.

The effect library libcorvexa.so is looked for beside the program, then in ../lib;
--library, or else the environment variable %1, names another file.

Keys: Ctrl+O open, Ctrl+S save, F5 run again, Shift+F5 run 21 times (median),
Ctrl+wheel, Ctrl++ and Ctrl+- zoom the 1:1 view, Ctrl+0 back to 1:1, F flip the
result frame between result and source, Ctrl+W or Ctrl+Q close. With --compare:
B shows B&apos;s result or A&apos;s again, D the difference of both results or A&apos;s again.
Esc stops a run. R loads the library file again; a named file is watched and its
new build loaded by itself, the build before it kept as B (previous build). Under
two builds Shift+F5 measures both side by side for the speed verdict, P plots it.

Options:
</source>
        <translation>用法：tessorin [选项] [图像]

显示“图像”（未指定时显示内置的示例图像）及其铅笔画效果，并为每次效果运行计时。
无法打开的图像会给出报告，并改为显示示例图像。需要显示器；在没有显示器的环境中
请使用 tessorin-cli。

效果库 libcorvexa.so 先在程序所在的文件夹中查找，然后在 ../lib 中查找；
--library 或环境变量 %1 可以指定其他文件。

按键：Ctrl+O 打开，Ctrl+S 保存，F5 重新运行，Shift+F5 连续运行 21 次（取中位数），
Ctrl+滚轮、Ctrl++ 和 Ctrl+- 缩放 1:1 视图，Ctrl+0 回到 1:1，F 让结果框在结果和源
图像之间切换，Ctrl+W 或 Ctrl+Q 关闭。使用 --compare 时：B 显示 B 的结果，再按一次
回到 A 的结果；D 显示两个结果的差异，再按一次回到 A 的结果。
Esc 停止运行。R 重新加载库文件；所指定的文件受到监视，其新构建会自动加载，
之前的构建保留为 B（上一个构建）。两个构建时 Shift+F5 并排测量两者以得出速度结论，
P 显示其图表。

选项：
</translation>
    </message>
</context>
<context>
    <name>EffectLibrary</name>
    <message>
        <source>The effect library %1 was not found in any of these folders: %2</source>
        <translation>在以下文件夹中都找不到效果库 %1：%2</translation>
    </message>
    <message>
        <source>The effect library %1 was not found: there is no such file.</source>
        <translation>找不到效果库 %1：没有这个文件。</translation>
    </message>
    <message>
        <source>The effect library %1 could not be copied to %2 to load it a second time.</source>
        <translation>无法将效果库 %1 复制到 %2 以便再次加载。</translation>
    </message>
    <message>
        <source>The effect library %1 could not be loaded: %2</source>
        <translation>无法加载效果库 %1：%2</translation>
    </message>
    <message>
        <source>The effect library %1 was loaded but does not export the entry point PencilDrawing; it is not a build of the pencil-drawing effect this program needs.</source>
        <translation>效果库 %1 已加载，但没有导出入口点 PencilDrawing；它不是本程序所需的铅笔画效果的构建。</translation>
    </message>
</context>
<context>
    <name>EffectStatus</name>
    <message>
        <source>success</source>
        <translation>成功</translation>
    </message>
    <message>
        <source>a picture record was missing</source>
        <translation>缺少图像描述记录</translation>
    </message>
    <message>
        <source>a picture record had no pixel memory</source>
        <translation>图像描述记录没有像素内存</translation>
    </message>
    <message>
        <source>the picture size was not accepted</source>
        <translation>图像尺寸不被接受</translation>
    </message>
    <message>
        <source>the number of colour channels was not accepted</source>
        <translation>颜色通道数不被接受</translation>
    </message>
    <message>
        <source>the row length in bytes was too small for the width</source>
        <translation>每行的字节数小于宽度所需</translation>
    </message>
    <message>
        <source>the picture is too large for the effect</source>
        <translation>图像太大，效果无法处理</translation>
    </message>
    <message>
        <source>the source and result sizes differ</source>
        <translation>源图像和结果图像的尺寸不同</translation>
    </message>
    <message>
        <source>the line length was not accepted</source>
        <translation>线条长度不被接受</translation>
    </message>
    <message>
        <source>the number of stroke directions was not accepted</source>
        <translation>笔画方向数不被接受</translation>
    </message>
    <message>
        <source>scratch memory could not be obtained</source>
        <translation>无法获得临时内存</translation>
    </message>
    <message>
        <source>an internal failure in the effect</source>
        <translation>效果内部出错</translation>
    </message>
    <message>
        <source>a status the effect library does not document</source>
        <translation>效果库文档中没有的状态</translation>
    </message>
    <message>
        <source>%1 (status %2)</source>
        <translation>%1（状态 %2）</translation>
    </message>
</context>
<context>
    <name>FileDialogs</name>
    <message>
        <source>%1 already exists.
Do you want to replace it?</source>
        <translation>%1 已存在。
要替换它吗？</translation>
    </message>
</context>
<context>
    <name>FrmTest</name>
    <message>
        <source>Source picture</source>
        <translation>源图像</translation>
    </message>
    <message>
        <source>Result: the effect&apos;s drawing of the source</source>
        <translation>结果：源图像的铅笔画</translation>
    </message>
    <message>
        <source>Line length of the strokes, 6 to 20; the effect uses it at the next update</source>
        <translation>笔画的线条长度，6 到 20；下次更新时生效</translation>
    </message>
    <message>
        <source>Keys</source>
        <translation>按键</translation>
    </message>
    <message>
        <source>Choose picture</source>
        <translation>选择图像</translation>
    </message>
    <message>
        <source>Save picture</source>
        <translation>保存图像</translation>
    </message>
    <message>
        <source>Update picture</source>
        <translation>更新图像</translation>
    </message>
    <message>
        <source>Full preview</source>
        <translation>完整预览</translation>
    </message>
    <message>
        <source>Line length</source>
        <translation>线条长度</translation>
    </message>
    <message>
        <source>Status: the work going on, what the result frame shows, the run times and the values under the pointer</source>
        <translation>状态：正在进行的工作、结果框显示的内容、运行用时和指针下的像素值</translation>
    </message>
    <message>
        <source>Line length %1</source>
        <translation>线条长度 %1</translation>
    </message>
    <message>
        <source>Source picture: the picture the effect draws</source>
        <translation>源图像：效果据以作画的图像</translation>
    </message>
    <message>
        <source>Result</source>
        <translation>结果</translation>
    </message>
    <message>
        <source>Source picture in the result frame</source>
        <translation>结果框中的源图像</translation>
    </message>
    <message>
        <source>Source picture, shown in the result frame until F is pressed again</source>
        <translation>源图像，显示在结果框中，再按 F 恢复</translation>
    </message>
    <message>
        <source>Result A</source>
        <translation>结果 A</translation>
    </message>
    <message>
        <source>Result A: build A&apos;s drawing of the source</source>
        <translation>结果 A：版本 A 画出的源图像</translation>
    </message>
    <message>
        <source>Result B</source>
        <translation>结果 B</translation>
    </message>
    <message>
        <source>Result B: build B&apos;s drawing of the source</source>
        <translation>结果 B：版本 B 画出的源图像</translation>
    </message>
    <message>
        <source>Difference of A and B</source>
        <translation>A 与 B 的差异</translation>
    </message>
    <message>
        <source>Difference: where results A and B differ, black where they agree</source>
        <translation>差异：结果 A 与 B 不同之处，相同处为黑色</translation>
    </message>
    <message>
        <source>%1, full preview</source>
        <translation>%1，完整预览</translation>
    </message>
    <message>
        <source>%1, zoom %2 %</source>
        <translation>%1，缩放 %2 %</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>停止</translation>
    </message>
    <message>
        <source>Result of the new build</source>
        <translation>新版本的结果</translation>
    </message>
    <message>
        <source>Result of the previous build</source>
        <translation>上一版本的结果</translation>
    </message>
</context>
<context>
    <name>HelpText</name>
    <message>
        <source>End a call of a named effect build after this long (default: the
larger of 10 s and 20 times its longest call so far).</source>
        <translation>对指定的效果构建，单次调用超过此时长即结束（默认：10 秒与
其迄今最长一次调用的 20 倍中较大者）。</translation>
    </message>
    <message>
        <source>end a call of a named effect build after this long (default: the
larger of 10 s and 20 times its longest call so far)</source>
        <translation>对指定的效果构建，单次调用超过此时长即结束（默认：10 秒与
其迄今最长一次调用的 20 倍中较大者）</translation>
    </message>
    <message>
        <source>--effect-timeout takes a number of seconds from %1 to %2, not &quot;%3&quot;.</source>
        <translation>--effect-timeout 需要 %1 到 %2 之间的秒数，而不是“%3”。</translation>
    </message>
</context>
<context>
    <name>Keys</name>
    <message>
        <source>Choose a picture, run the effect on it and show both</source>
        <translation>选择一幅图像，对它运行效果并显示两幅图像</translation>
    </message>
    <message>
        <source>Save the result as a PNG file</source>
        <translation>将结果保存为 PNG 文件</translation>
    </message>
    <message>
        <source>Run the effect again with the line length the bar shows</source>
        <translation>按滚动条所示的线条长度再次运行效果</translation>
    </message>
    <message>
        <source>Show the source in the result frame at the same place and zoom, or the result again</source>
        <translation>在结果框中以相同位置和缩放显示原图，或再次显示结果</translation>
    </message>
    <message>
        <source>Two builds: show B&apos;s result in the result frame, or A&apos;s again</source>
        <translation>两个版本：在结果框中显示 B 的结果，或再次显示 A 的结果</translation>
    </message>
    <message>
        <source>Two builds: show where A&apos;s and B&apos;s results differ (black where they agree), or A&apos;s result again</source>
        <translation>两个版本：显示 A 与 B 结果的差异（相同处为黑色），或再次显示 A 的结果</translation>
    </message>
    <message>
        <source>Zoom both pictures in about the frames&apos; centre (1:1 view)</source>
        <translation>以框的中心放大两幅图像（1:1 视图）</translation>
    </message>
    <message>
        <source>Zoom both pictures out, down to the size that fits the frame</source>
        <translation>缩小两幅图像，最小到适合框的大小</translation>
    </message>
    <message>
        <source>Back to 1:1, centred</source>
        <translation>回到 1:1，居中</translation>
    </message>
    <message>
        <source>List every key</source>
        <translation>列出所有按键</translation>
    </message>
    <message>
        <source>Close the window</source>
        <translation>关闭窗口</translation>
    </message>
    <message>
        <source>Look further left in both pictures</source>
        <translation>在两幅图像中向左看</translation>
    </message>
    <message>
        <source>Look further right</source>
        <translation>向右看</translation>
    </message>
    <message>
        <source>Look further up</source>
        <translation>向上看</translation>
    </message>
    <message>
        <source>Look further down</source>
        <translation>向下看</translation>
    </message>
    <message>
        <source>Zoom in about the frames&apos; centre</source>
        <translation>以框的中心放大</translation>
    </message>
    <message>
        <source>Zoom out</source>
        <translation>缩小</translation>
    </message>
    <message>
        <source>Line length bar: longer lines (the effect uses them at the next update)</source>
        <translation>线条长度滚动条：更长的线条（下次更新时生效）</translation>
    </message>
    <message>
        <source>Line length bar: shorter lines</source>
        <translation>线条长度滚动条：更短的线条</translation>
    </message>
    <message>
        <source>Line length bar: the shortest (6) or longest (20) lines</source>
        <translation>线条长度滚动条：最短（6）或最长（20）的线条</translation>
    </message>
    <message>
        <source>Full preview check box: both pictures fitted into a 600 × 600 box, or 1:1 again</source>
        <translation>完整预览复选框：两幅图像缩放到 600 × 600 的框内，或再次 1:1 显示</translation>
    </message>
    <message>
        <source>Left button drag</source>
        <translation>左键拖动</translation>
    </message>
    <message>
        <source>Move both pictures across their frames</source>
        <translation>在框内同时移动两幅图像</translation>
    </message>
    <message>
        <source>Ctrl+wheel</source>
        <translation>Ctrl+滚轮</translation>
    </message>
    <message>
        <source>Zoom both pictures about the pointer</source>
        <translation>以指针为中心缩放两幅图像</translation>
    </message>
    <message>
        <source>Pointer</source>
        <translation>指针</translation>
    </message>
    <message>
        <source>The status shows the pixel under it: its place, the source&apos;s RGB and the results&apos; grey</source>
        <translation>状态栏显示指针下的像素：位置、原图的 RGB 和结果的灰度</translation>
    </message>
    <message>
        <source>Right button</source>
        <translation>右键</translation>
    </message>
    <message>
        <source>Wheel over the bar</source>
        <translation>在滚动条上滚动滚轮</translation>
    </message>
    <message>
        <source>Line length as on any scroll bar (up: shorter)</source>
        <translation>与任何滚动条一样调整线条长度（向上：更短）</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1：%2</translation>
    </message>
    <message>
        <source>Anywhere in the window</source>
        <translation>窗口中任何位置</translation>
    </message>
    <message>
        <source>On a picture that has the focus (click it or Tab to it)</source>
        <translation>在有焦点的图像上（单击它或用 Tab 键切换到它）</translation>
    </message>
    <message>
        <source>On the control that has the focus</source>
        <translation>在有焦点的控件上</translation>
    </message>
    <message>
        <source>Mouse</source>
        <translation>鼠标</translation>
    </message>
    <message>
        <source>choose a picture</source>
        <translation>选择图像</translation>
    </message>
    <message>
        <source>save the result</source>
        <translation>保存结果</translation>
    </message>
    <message>
        <source>run again</source>
        <translation>重新运行</translation>
    </message>
    <message>
        <source>the source here</source>
        <translation>在此显示源图像</translation>
    </message>
    <message>
        <source>B&apos;s result</source>
        <translation>B 的结果</translation>
    </message>
    <message>
        <source>where A and B differ</source>
        <translation>A 与 B 的差异</translation>
    </message>
    <message>
        <source>zoom in</source>
        <translation>放大</translation>
    </message>
    <message>
        <source>zoom out</source>
        <translation>缩小</translation>
    </message>
    <message>
        <source>1:1</source>
        <translation>1:1</translation>
    </message>
    <message>
        <source>every key</source>
        <translation>所有按键</translation>
    </message>
    <message>
        <source>close</source>
        <translation>关闭</translation>
    </message>
    <message>
        <source>look around</source>
        <translation>移动视野</translation>
    </message>
    <message>
        <source>longer</source>
        <translation>更长</translation>
    </message>
    <message>
        <source>shorter</source>
        <translation>更短</translation>
    </message>
    <message>
        <source>6, 20</source>
        <translation>6、20</translation>
    </message>
    <message>
        <source>switch</source>
        <translation>切换</translation>
    </message>
    <message>
        <source>move</source>
        <translation>移动</translation>
    </message>
    <message>
        <source>zoom about the pointer</source>
        <translation>以指针为中心缩放</translation>
    </message>
    <message>
        <source>values in the status</source>
        <translation>在状态栏显示像素值</translation>
    </message>
    <message>
        <source>turns the bar</source>
        <translation>调节线条长度</translation>
    </message>
    <message>
        <source>Keys</source>
        <translation>按键</translation>
    </message>
    <message>
        <source>Focused</source>
        <translation>有焦点时</translation>
    </message>
    <message>
        <source>%1 %2</source>
        <translation>%1 %2</translation>
    </message>
    <message>
        <source>%1 or the right button over a picture: what every key does</source>
        <translation>%1 或在图像上按右键：查看所有按键的作用</translation>
    </message>
    <message>
        <source>Run the effect 21 times back to back; the status shows the median. Two builds: measure both side by side; the status gives the speed verdict</source>
        <translation>连续运行效果 21 次，状态栏显示中位数。两个版本时：并排测量两者，状态栏给出速度结论</translation>
    </message>
    <message>
        <source>21 runs, or the speed verdict</source>
        <translation>运行 21 次，或得出速度结论</translation>
    </message>
    <message>
        <source>Stop the run or measurement going on (ends the build&apos;s process; the pictures are kept)</source>
        <translation>停止正在进行的运行或测量（结束该构建的进程；图像保留）</translation>
    </message>
    <message>
        <source>stop the run</source>
        <translation>停止运行</translation>
    </message>
    <message>
        <source>Load the effect library file again and run the new build; the build before it becomes B, the previous build</source>
        <translation>重新加载效果库文件并运行新构建；之前的构建成为 B，即上一个构建</translation>
    </message>
    <message>
        <source>load the new build</source>
        <translation>加载新构建</translation>
    </message>
    <message>
        <source>Show the plots of the last speed measurement</source>
        <translation>显示最近一次速度测量的图表</translation>
    </message>
    <message>
        <source>speed plots</source>
        <translation>速度图表</translation>
    </message>
</context>
<context>
    <name>Messages</name>
    <message>
        <source>The picture file was not found.</source>
        <translation>找不到图像文件。</translation>
    </message>
</context>
<context>
    <name>PictureFile</name>
    <message>
        <source>There is not enough memory for a picture of %1 x %2 pixels.</source>
        <translation>内存不足，无法容纳 %1 x %2 像素的图像。</translation>
    </message>
    <message>
        <source>There is no picture to save.</source>
        <translation>没有可保存的图像。</translation>
    </message>
    <message>
        <source>The picture is %1 x %2 pixels; PNG files of at most %3 pixels in width and height can be written.</source>
        <translation>图像为 %1 x %2 像素；只能写入宽度和高度都不超过 %3 像素的 PNG 文件。</translation>
    </message>
    <message>
        <source>No PNG encoder is available.</source>
        <translation>没有可用的 PNG 编码器。</translation>
    </message>
    <message>
        <source>The file cannot be read: %1.</source>
        <translation>无法读取文件：%1。</translation>
    </message>
    <message>
        <source>The BMP file is truncated: its pixel data ends past the end of the file.</source>
        <translation>BMP 文件不完整：它的像素数据超出了文件末尾。</translation>
    </message>
    <message>
        <source>The file claims an impossible picture size of %1 x %2 pixels.</source>
        <translation>文件声明的图像尺寸 %1 x %2 像素是不可能的。</translation>
    </message>
    <message>
        <source>The picture is %1 x %2 pixels; at most %3 pixels are opened.</source>
        <translation>图像为 %1 x %2 像素；最多只能打开 %3 像素的图像。</translation>
    </message>
    <message>
        <source>The BMP file is truncated: it ends inside its header.</source>
        <translation>BMP 文件不完整：文件在文件头中间就结束了。</translation>
    </message>
    <message>
        <source>The BMP file is truncated or damaged: its run-length encoded pixel data ends early or runs past the picture.</source>
        <translation>BMP 文件不完整或已损坏：它的游程编码像素数据提前结束，或超出了图像范围。</translation>
    </message>
    <message>
        <source>No file name was given.</source>
        <translation>没有给出文件名。</translation>
    </message>
    <message>
        <source>The file name contains a NUL character, which no file name can hold.</source>
        <translation>文件名中含有 NUL 字符，任何文件名都不能含有该字符。</translation>
    </message>
    <message>
        <source>The folder does not exist.</source>
        <translation>文件夹不存在。</translation>
    </message>
    <message>
        <source>%1: %2.</source>
        <translation>%1：%2。</translation>
    </message>
    <message>
        <source>The file cannot be opened</source>
        <translation>无法打开文件</translation>
    </message>
    <message>
        <source>The file cannot be written</source>
        <translation>无法写入文件</translation>
    </message>
    <message>
        <source>It is not a regular file (a folder, a device or a pipe, for instance).</source>
        <translation>它不是普通文件（例如是文件夹、设备或管道）。</translation>
    </message>
    <message>
        <source>The file does not exist.</source>
        <translation>文件不存在。</translation>
    </message>
    <message>
        <source>You do not have permission to read the file.</source>
        <translation>您没有读取该文件的权限。</translation>
    </message>
    <message>
        <source>The file cannot be read</source>
        <translation>无法读取文件</translation>
    </message>
    <message>
        <source>The BMP file is damaged: its run-length encoded rows are marked as stored top down, which that encoding does not allow.</source>
        <translation>BMP 文件已损坏：它的游程编码行被标记为从上到下存储，而这种编码不允许这样存储。</translation>
    </message>
    <message>
        <source>The file is not a picture in a known format.</source>
        <translation>该文件不是已知格式的图像。</translation>
    </message>
    <message>
        <source>The picture&apos;s data does not match its announced size.</source>
        <translation>图像数据与其声明的尺寸不符。</translation>
    </message>
    <message>
        <source>The run-length encoded BMP could not be decoded reliably.</source>
        <translation>无法可靠地解码这个游程编码的 BMP 文件。</translation>
    </message>
    <message>
        <source>No picture was opened.</source>
        <translation>没有打开任何图像。</translation>
    </message>
    <message>
        <source>There is no picture to write.</source>
        <translation>没有可写入的图像。</translation>
    </message>
    <message>
        <source>The picture cannot be encoded: %1.</source>
        <translation>无法编码图像：%1。</translation>
    </message>
    <message>
        <source>The JPEG file has more than %1 scans.</source>
        <translation>JPEG 文件的扫描数超过 %1。</translation>
    </message>
    <message>
        <source>%1-bit JPEG is not supported; only JPEG files of 8 bits per sample can be opened.</source>
        <translation>不支持 %1 位 JPEG；只能打开每个样本 8 位的 JPEG 文件。</translation>
    </message>
    <message>
        <source>The JPEG file is truncated: it ends before its picture data does.</source>
        <translation>JPEG 文件不完整：文件在图像数据结束之前就结束了。</translation>
    </message>
    <message>
        <source>The JPEG file is damaged: %1</source>
        <translation>JPEG 文件已损坏：%1</translation>
    </message>
    <message>
        <source>The PNG file is truncated: it ends before its picture data does.</source>
        <translation>PNG 文件不完整：文件在图像数据结束之前就结束了。</translation>
    </message>
    <message>
        <source>The PNG file is damaged: %1.</source>
        <translation>PNG 文件已损坏：%1。</translation>
    </message>
    <message>
        <source>There is not enough memory to read the PNG file.</source>
        <translation>内存不足，无法读取 PNG 文件。</translation>
    </message>
    <message>
        <source>There is not enough memory to open the picture.</source>
        <translation>内存不足，无法打开图像。</translation>
    </message>
    <message>
        <source>There is not enough memory for the picture.</source>
        <translation>内存不足，无法容纳图像。</translation>
    </message>
</context>
<context>
    <name>SpeedDialog</name>
    <message>
        <source>Speed of both builds</source>
        <translation>两个构建的速度</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>关闭</translation>
    </message>
    <message>
        <source>the previous build</source>
        <translation>上一个构建</translation>
    </message>
    <message>
        <source>build A</source>
        <translation>构建 A</translation>
    </message>
    <message>
        <source>the new build</source>
        <translation>新构建</translation>
    </message>
    <message>
        <source>build B</source>
        <translation>构建 B</translation>
    </message>
    <message>
        <source>A (blue): %1, %2
B (orange): %3, %4
line length %5, %6 rounds in %7 s</source>
        <translation>A（蓝色）：%1，%2
B（橙色）：%3，%4
线条长度 %5，%6 轮，用时 %7 秒</translation>
    </message>
</context>
<context>
    <name>SpeedPlots</name>
    <message>
        <source>no runs</source>
        <translation>没有运行记录</translation>
    </message>
    <message>
        <source>seconds since the start (each dot one call; ms up the side; slower calls on the top edge)</source>
        <translation>自开始以来的秒数（每个点是一次调用；纵轴为毫秒；更慢的调用画在上边缘）</translation>
    </message>
    <message>
        <source>seconds since the start (each dot one call; ms up the side)</source>
        <translation>自开始以来的秒数（每个点是一次调用；纵轴为毫秒）</translation>
    </message>
    <message>
        <source>first of a block, not counted</source>
        <translation>每组的第一次，不计入</translation>
    </message>
    <message>
        <source>B/A %1, 95% interval %2 to %3 over %4 rounds; band 1 ± %5%: %6</source>
        <translation>B/A %1，95% 区间 %2 至 %3，共 %4 轮；容差带 1 ± %5%：%6</translation>
    </message>
    <message>
        <source>B/A %1 over %2 rounds; band 1 ± %3%: %4</source>
        <translation>B/A %1，共 %2 轮；容差带 1 ± %3%：%4</translation>
    </message>
    <message>
        <source>a block that waited for a core, measured again</source>
        <translation>等待过处理器核心的组，已重新测量</translation>
    </message>
    <message>
        <source>B/A %1, 95% interval %2 to %3 over %4 pairs of processes; band 1 ± %5%: %6</source>
        <translation>B/A %1，95% 区间 %2 至 %3，共 %4 对进程；容差带 1 ± %5%：%6</translation>
    </message>
    <message>
        <source>B/A %1 over %2 pairs of processes; band 1 ± %3%: %4</source>
        <translation>B/A %1，共 %2 对进程；容差带 1 ± %3%：%4</translation>
    </message>
</context>
<context>
    <name>StatusText</name>
    <message>
        <source>opening %1 …</source>
        <translation>正在打开 %1 …</translation>
    </message>
    <message>
        <source>running the effect …</source>
        <translation>正在运行效果 …</translation>
    </message>
    <message>
        <source>drawing …</source>
        <translation>正在绘制 …</translation>
    </message>
    <message>
        <source>saving %1 …</source>
        <translation>正在保存 %1 …</translation>
    </message>
    <message>
        <source>saved %1</source>
        <translation>已保存 %1</translation>
    </message>
    <message>
        <source>right: result</source>
        <translation>右：结果</translation>
    </message>
    <message>
        <source>right: source</source>
        <translation>右：原图</translation>
    </message>
    <message>
        <source>right: result A</source>
        <translation>右：结果 A</translation>
    </message>
    <message>
        <source>right: result B</source>
        <translation>右：结果 B</translation>
    </message>
    <message>
        <source>right: difference</source>
        <translation>右：差异</translation>
    </message>
    <message>
        <source>zoom %1 %</source>
        <translation>缩放 %1 %</translation>
    </message>
    <message>
        <source>result: length %1</source>
        <translation>结果：长度 %1</translation>
    </message>
    <message>
        <source>1 run</source>
        <translation>1 次运行</translation>
    </message>
    <message>
        <source>%1 runs</source>
        <translation>%1 次运行</translation>
    </message>
    <message>
        <source>last %1 · median %2 · min %3 ms (%4)</source>
        <translation>最近 %1 · 中位数 %2 · 最小 %3 ms（%4）</translation>
    </message>
    <message>
        <source>A %1 ms · B %2 ms · B/A %3 · %4 % differ</source>
        <translation>A %1 ms · B %2 ms · B/A %3 · %4 % 不同</translation>
    </message>
    <message>
        <source>B failed: %1</source>
        <translation>B 失败：%1</translation>
    </message>
    <message>
        <source>1 run: median %1 ms</source>
        <translation>1 次运行：中位数 %1 ms</translation>
    </message>
    <message>
        <source>%1 runs: median %2 ms</source>
        <translation>%1 次运行：中位数 %2 ms</translation>
    </message>
    <message>
        <source>x %1 y %2 · RGB %3 %4 %5</source>
        <translation>x %1 y %2 · RGB %3 %4 %5</translation>
    </message>
    <message>
        <source>grey %1</source>
        <translation>灰度 %1</translation>
    </message>
    <message>
        <source>B grey %1</source>
        <translation>B 灰度 %1</translation>
    </message>
    <message>
        <source>the effect</source>
        <translation>效果</translation>
    </message>
    <message>
        <source>A</source>
        <translation>A</translation>
    </message>
    <message>
        <source>B</source>
        <translation>B</translation>
    </message>
    <message>
        <source>the new build</source>
        <translation>新构建</translation>
    </message>
    <message>
        <source>the previous build</source>
        <translation>上一个构建</translation>
    </message>
    <message>
        <source>the new build of %1</source>
        <translation>%1 的新构建</translation>
    </message>
    <message>
        <source>%1 crashed with signal %2 (%3) at line length %4</source>
        <translation>%1 在线条长度 %4 时因信号 %2（%3）崩溃</translation>
    </message>
    <message>
        <source>%1 ended its process with exit status %2 at line length %3</source>
        <translation>%1 在线条长度 %3 时结束了其进程，退出状态 %2</translation>
    </message>
    <message>
        <source>%1 did not finish within %2 s at line length %3 and was ended</source>
        <translation>%1 在线条长度 %3 时未能在 %2 秒内完成，已被结束</translation>
    </message>
    <message>
        <source>%1 was stopped at line length %2</source>
        <translation>%1 在线条长度 %2 时被停止</translation>
    </message>
    <message>
        <source>%1 did not load: %2</source>
        <translation>%1 未能加载：%2</translation>
    </message>
    <message>
        <source>%1 failed at line length %2: %3</source>
        <translation>%1 在线条长度 %2 时失败：%3</translation>
    </message>
    <message>
        <source>%1; the last good build stays</source>
        <translation>%1；保留上一个正常的构建</translation>
    </message>
    <message>
        <source>%1; the pictures are kept, F5 runs it again</source>
        <translation>%1；图像已保留，按 F5 再次运行</translation>
    </message>
    <message>
        <source>speed: %1 as fast as %2</source>
        <translation>速度：%1 与 %2 一样快</translation>
    </message>
    <message>
        <source>speed: %1 slower than %2</source>
        <translation>速度：%1 比 %2 慢</translation>
    </message>
    <message>
        <source>speed: %1 faster than %2</source>
        <translation>速度：%1 比 %2 快</translation>
    </message>
    <message>
        <source>speed: unclear whether %1 is slower or faster than %2</source>
        <translation>速度：无法确定 %1 比 %2 慢还是快</translation>
    </message>
    <message>
        <source>new/previous</source>
        <translation>新/旧</translation>
    </message>
    <message>
        <source>%1 %2 (95 % interval %3 to %4)</source>
        <translation>%1 %2（95 % 区间 %3 至 %4）</translation>
    </message>
    <message>
        <source>%1 %2 (too few rounds for an interval)</source>
        <translation>%1 %2（轮数太少，无法给出区间）</translation>
    </message>
    <message>
        <source>P shows the plots</source>
        <translation>按 P 显示图表</translation>
    </message>
    <message>
        <source>loading the new build of %1 …</source>
        <translation>正在加载 %1 的新构建 …</translation>
    </message>
    <message>
        <source>measuring the speed of both builds …</source>
        <translation>正在测量两个构建的速度 …</translation>
    </message>
    <message>
        <source>%1 s</source>
        <translation>%1 秒</translation>
    </message>
    <message>
        <source>Esc stops</source>
        <translation>按 Esc 停止</translation>
    </message>
    <message>
        <source>new build of %1 loaded at %2</source>
        <translation>%1 的新构建已于 %2 加载</translation>
    </message>
    <message>
        <source>right: new build</source>
        <translation>右：新构建</translation>
    </message>
    <message>
        <source>right: previous build</source>
        <translation>右：上一个构建</translation>
    </message>
    <message>
        <source>new %1 ms · previous %2 ms · new/previous %3 · %4 % differ</source>
        <translation>新 %1 ms · 旧 %2 ms · 新/旧 %3 · %4 % 不同</translation>
    </message>
    <message>
        <source>previous build failed: %1</source>
        <translation>上一个构建失败：%1</translation>
    </message>
    <message>
        <source>the machine was busy: other work held %1 % of the cores</source>
        <translation>机器繁忙：其他工作占用了 %1 % 的处理器核心</translation>
    </message>
    <message>
        <source>the machine was busy: %1 of %2 blocks waited for a core</source>
        <translation>机器繁忙：%2 个测量块中有 %1 个等待过处理器核心</translation>
    </message>
    <message>
        <source>the budget of %1 s ran out</source>
        <translation>%1 秒的时间预算已用完</translation>
    </message>
</context>
<context>
    <name>Verdict</name>
    <message>
        <source>same</source>
        <translation>相同</translation>
    </message>
    <message>
        <source>slower</source>
        <translation>更慢</translation>
    </message>
    <message>
        <source>faster</source>
        <translation>更快</translation>
    </message>
    <message>
        <source>unclear</source>
        <translation>不确定</translation>
    </message>
</context>
</TS>
