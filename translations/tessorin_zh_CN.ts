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

选项：
</translation>
    </message>
    <message>
        <source>Try &apos;tessorin --help&apos; for more information.</source>
        <translation>运行“tessorin --help”可了解更多信息。</translation>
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
        <source>Run the effect 21 times back to back; the status shows the median</source>
        <translation>连续运行效果 21 次；状态栏显示中位数</translation>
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
        <source>21 runs</source>
        <translation>运行 21 次</translation>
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
