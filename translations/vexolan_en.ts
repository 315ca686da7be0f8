<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>MainWindow</name>
    <message>
        <source>QTabBar::tab { padding: 3px 1px; min-width: 0px; }</source>
        <translation>QTabBar::tab { padding: 3px 1px; min-width: 0px; }</translation>
    </message>
    <message>
        <source>  动作设定  </source>
        <translation> Excitation </translation>
    </message>
    <message>
        <source>加振模式</source>
        <translation>Excitation mode</translation>
    </message>
    <message>
        <source>加振转矩</source>
        <translation>Excitation torque</translation>
    </message>
    <message>
        <source>[％]</source>
        <translation>[%]</translation>
    </message>
    <message>
        <source>[范围：1～200]</source>
        <translation>[range: 1-200]</translation>
    </message>
    <message>
        <source>许可行程</source>
        <translation>Permitted travel</translation>
    </message>
    <message>
        <source>[转]</source>
        <translation>[rev]</translation>
    </message>
    <message>
        <source>[范围:1～30]</source>
        <translation>[range: 1-30]</translation>
    </message>
    <message>
        <source>陷波滤波器</source>
        <translation>Notch filter</translation>
    </message>
    <message>
        <source>分析启动／停止</source>
        <translation>Start/stop analysis</translation>
    </message>
    <message>
        <source>    监视 &#x3000; </source>
        <translation> Monitor </translation>
    </message>
    <message>
        <source>光标位置监视</source>
        <translation>At the cursor</translation>
    </message>
    <message>
        <source>频率</source>
        <translation>Freq.</translation>
    </message>
    <message>
        <source>增益</source>
        <translation>Gain</translation>
    </message>
    <message>
        <source>相位</source>
        <translation>Phase</translation>
    </message>
    <message>
        <source>参数设定</source>
        <translation>Write parameters</translation>
    </message>
    <message>
        <source>衰减量設定</source>
        <translation>Write depth</translation>
    </message>
</context>
<context>
    <name>vx</name>
    <message>
        <source>通信端口无法打开。<byte value="xd"/>
①Parm Tool跟踪或者监视2使用中。<byte value="xd"/>
②伺服放大器的电源可能没有接通。</source>
        <translation>The communication port cannot be opened.<byte value="xd"/>
(1) The parameter tool&apos;s trace or monitor 2 may be using it.<byte value="xd"/>
(2) The servo amplifier may not be switched on.</translation>
    </message>
    <message>
        <source>通信无法正常确立。<byte value="xd"/>
ＯＫ按钮点击后请等待</source>
        <translation>Communication could not be established properly.<byte value="xd"/>
Click OK, then wait a moment.</translation>
    </message>
    <message>
        <source>发生通信超时错误。<byte value="xd"/>
①请确认通信线路是否连接正常。<byte value="xd"/>
②无法切换到OFFLINE状态。请确认伺服放大器的运转模式。<byte value="xd"/>
③请确认伺服放大器站号设定是否正确（不能重复）。<byte value="xd"/>
④请确认波特率设定是否和伺服放大器侧吻合。</source>
        <translation>Communication time-out: the amplifier did not answer in time.<byte value="xd"/>
(1) Check that the communication line is connected properly.<byte value="xd"/>
(2) The amplifier cannot be switched to OFFLINE. Check its operating mode.<byte value="xd"/>
(3) Check that the amplifier&apos;s station number is set correctly (it must be unique).<byte value="xd"/>
(4) Check that the baud rate matches the amplifier&apos;s.</translation>
    </message>
    <message>
        <source>发生通信错误。<byte value="xd"/>
请确认伺服放大器站号设定是否正确（不能重复）。</source>
        <translation>A communication error occurred.<byte value="xd"/>
Check that the amplifier&apos;s station number is set correctly (it must be unique).</translation>
    </message>
    <message>
        <source>报警发生。<byte value="xd"/>
分析动作结束。</source>
        <translation>The amplifier reported an alarm.<byte value="xd"/>
The analysis has ended.</translation>
    </message>
    <message>
        <source>许可行程超出范围。<byte value="xd"/>
分析动作结束。</source>
        <translation>The allowed stroke was exceeded.<byte value="xd"/>
The analysis has ended.</translation>
    </message>
    <message>
        <source>非常停止，OT、外部电阻过热或ＲＵＮ在ＯＦＦ状态。<byte value="xd"/>
分析动作结束。</source>
        <translation>Emergency stop, overtravel (OT), external braking resistor overheated, or RUN is OFF.<byte value="xd"/>
The analysis has ended.</translation>
    </message>
    <message>
        <source>打算写入范围外的数据。<byte value="xd"/>
请确认参数的设定范围。</source>
        <translation>The value to be written is out of range.<byte value="xd"/>
Check the parameter&apos;s setting range.</translation>
    </message>
    <message>
        <source>参数无法写入。<byte value="xd"/>
请确认参数是否设置为可写。</source>
        <translation>The parameter cannot be written.<byte value="xd"/>
Check that the parameter is set to writable.</translation>
    </message>
    <message>
        <source>参数写入正常结束。</source>
        <translation>The parameter was written.</translation>
    </message>
    <message>
        <source>光标位置的频率无法读取，参数未写入。</source>
        <translation>The frequency at the cursor cannot be read; the parameter was not written.</translation>
    </message>
    <message>
        <source>写入值超出可发送的范围（0～99999999），参数未写入。</source>
        <translation>The value is outside what can be sent (0 to 99999999); the parameter was not written.</translation>
    </message>
    <message>
        <source>写入对象无效，参数未写入。</source>
        <translation>Invalid write target; the parameter was not written.</translation>
    </message>
    <message>
        <source>分析动作中断中</source>
        <translation>Stopping the analysis</translation>
    </message>
    <message>
        <source>分析ＳＴＡＲＴ</source>
        <translation>Analysis started</translation>
    </message>
    <message>
        <source>加振第１次运行中</source>
        <translation>Excitation run 1 in progress</translation>
    </message>
    <message>
        <source>加振第２次运行中</source>
        <translation>Excitation run 2 in progress</translation>
    </message>
    <message>
        <source>加振第３次运行中</source>
        <translation>Excitation run 3 in progress</translation>
    </message>
    <message>
        <source>加振第１次结果取得中</source>
        <translation>Reading the results of excitation run 1</translation>
    </message>
    <message>
        <source>加振第２次结果取得中</source>
        <translation>Reading the results of excitation run 2</translation>
    </message>
    <message>
        <source>加振第３次结果取得中</source>
        <translation>Reading the results of excitation run 3</translation>
    </message>
    <message>
        <source>解析中</source>
        <translation>Analysing</translation>
    </message>
    <message>
        <source>描绘中</source>
        <translation>Drawing the chart</translation>
    </message>
    <message>
        <source>分析动作结束</source>
        <translation>Analysis finished</translation>
    </message>
    <message>
        <source>分析动作中断结束</source>
        <translation>Analysis stopped</translation>
    </message>
    <message>
        <source>不能打开文件 %1.</source>
        <translation>Cannot open file %1.</translation>
    </message>
    <message>
        <source>不能创建文件 %1.</source>
        <translation>Cannot create file %1.</translation>
    </message>
    <message>
        <source>频率[Hz]</source>
        <translation>Freq.[Hz]</translation>
    </message>
    <message>
        <source>增益</source>
        <translation>Gain</translation>
    </message>
    <message>
        <source>相位</source>
        <translation>Phase</translation>
    </message>
    <message>
        <source>列表索引越界 (2).</source>
        <translation>List index out of bounds (2).</translation>
    </message>
    <message>
        <source>列表索引越界 (3).</source>
        <translation>List index out of bounds (3).</translation>
    </message>
    <message>
        <source>  站号：</source>
        <translation>  Station: </translation>
    </message>
    <message>
        <source>  名称：</source>
        <translation>  Name: </translation>
    </message>
    <message>
        <source>加振模式：通常</source>
        <translation>Excitation mode: normal</translation>
    </message>
    <message>
        <source>加振模式：上下</source>
        <translation>Excitation mode: up/down</translation>
    </message>
    <message>
        <source>加振转矩：%1﹪</source>
        <translation>Excitation torque: %1%</translation>
    </message>
    <message>
        <source>许可回转数：%1回转</source>
        <translation>Permitted travel: %1 rev</translation>
    </message>
    <message>
        <source>陷波滤波器：无效</source>
        <translation>Notch filter: off</translation>
    </message>
    <message>
        <source>陷波滤波器：有效</source>
        <translation>Notch filter: on</translation>
    </message>
    <message>
        <source>伺服放大器ID编码：%1</source>
        <translation>Amplifier ID code: %1</translation>
    </message>
    <message>
        <source>加振条件</source>
        <translation>Excitation conditions</translation>
    </message>
    <message>
        <source>警告</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>本程序不能进行二重启动！！</source>
        <translation>Vexolan is running already.</translation>
    </message>
    <message>
        <source>文件无法打开。
扩展名不是BOD。</source>
        <translation>The file cannot be opened.
Its extension is not BOD.</translation>
    </message>
    <message>
        <source>结束程序时分析结果未保存。
保存吗？</source>
        <translation>The analysis result has not been saved.
Save it before quitting?</translation>
    </message>
    <message>
        <source>所显示的结果中没有共振点（比两侧高出 3 dB 以上的增益峰值）。</source>
        <translation>The result shown has no resonance (a gain peak 3 dB or more above both sides).</translation>
    </message>
    <message>
        <source>文件无法打开。
扩展名不是BOD或CSV。</source>
        <translation>The file cannot be opened.
Its extension is not BOD or CSV.</translation>
    </message>
    <message>
        <source>图表无法导出。
扩展名不是PNG、SVG或PDF。</source>
        <translation>The chart cannot be exported.
Its extension is not PNG, SVG or PDF.</translation>
    </message>
    <message>
        <source>打印机无法使用。</source>
        <translation>The printer cannot be used.</translation>
    </message>
    <message>
        <source>（存在）</source>
        <translation> (present)</translation>
    </message>
    <message>
        <source>（不存在）</source>
        <translation> (missing)</translation>
    </message>
    <message>
        <source>没有找到可以显示帮助的程序。
帮助文件：%1</source>
        <translation>No program was found to show the help.
Help file: %1</translation>
    </message>
    <message>
        <source>旁边的采样文件不属于此结果，未采用。
%1</source>
        <translation>The samples file beside it belongs to another result; it was not used.
%1</translation>
    </message>
    <message>
        <source>旁边的采样文件无法读取，未采用。
%1</source>
        <translation>The samples file beside it cannot be read; it was not used.
%1</translation>
    </message>
    <message>
        <source>陷波滤波器１频率</source>
        <translation>Notch 1 frequency</translation>
    </message>
    <message>
        <source>陷波滤波器２频率</source>
        <translation>Notch 2 frequency</translation>
    </message>
    <message>
        <source>陷波滤波器１衰减量</source>
        <translation>Notch 1 depth</translation>
    </message>
    <message>
        <source>陷波滤波器２衰减量</source>
        <translation>Notch 2 depth</translation>
    </message>
    <message>
        <source>反共振频率０</source>
        <translation>Anti-resonance 0</translation>
    </message>
    <message>
        <source>反共振频率１</source>
        <translation>Anti-resonance 1</translation>
    </message>
    <message>
        <source>反共振频率２</source>
        <translation>Anti-resonance 2</translation>
    </message>
    <message>
        <source>反共振频率３</source>
        <translation>Anti-resonance 3</translation>
    </message>
    <message>
        <source>%1：%2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>参数已写入，但写入的设定无法记录。
%1</source>
        <translation>The parameter was written, but it could not be noted among the written settings.
%1</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>是[&amp;Y]</source>
        <translation>&amp;Yes</translation>
    </message>
    <message>
        <source>否[&amp;N]</source>
        <translation>&amp;No</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>确认</source>
        <translation>Confirm</translation>
    </message>
    <message>
        <source>%1（主图曲线）</source>
        <translation>%1 (main chart curve)</translation>
    </message>
    <message>
        <source>陷波 %1</source>
        <translation>notch %1</translation>
    </message>
    <message>
        <source>频率 (Hz)</source>
        <translation>Frequency (Hz)</translation>
    </message>
    <message>
        <source>站号 %1</source>
        <translation>station %1</translation>
    </message>
    <message>
        <source>放大器代码 %1 (%2)</source>
        <translation>amplifier code %1 (%2)</translation>
    </message>
    <message>
        <source>时间 (UTC)</source>
        <translation>Time (UTC)</translation>
    </message>
    <message>
        <source>最强共振点移动了 %1 %（%2 Hz → %3 Hz，分析 %4，%5 UTC），超过 %6 %</source>
        <translation>The strongest resonance moved by %1 % (%2 Hz → %3 Hz, analysis %4, %5 UTC), more than %6 %</translation>
    </message>
    <message>
        <source>当前结果</source>
        <translation>Current result</translation>
    </message>
    <message>
        <source>基准（调整前）</source>
        <translation>Reference (before)</translation>
    </message>
    <message>
        <source>#%1 %2 站%3</source>
        <translation>#%1 %2 station %3</translation>
    </message>
    <message>
        <source>基准（调整前） %1</source>
        <translation>Reference (before) %1</translation>
    </message>
</context>
<context>
    <name>vx::AboutDialog</name>
    <message>
        <source>版本信息</source>
        <translation>About</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>vx::CommSettingsDialog</name>
    <message>
        <source>通信設定</source>
        <translation>Communication</translation>
    </message>
    <message>
        <source>端口设定</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>超时</source>
        <translation>Time-out</translation>
    </message>
    <message>
        <source>波特率</source>
        <translation>Baud rate</translation>
    </message>
    <message>
        <source>站号</source>
        <translation>Station</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>vx::HistoryBrowser</name>
    <message>
        <source>分析历史 - Vexolan</source>
        <translation>Analysis History - Vexolan</translation>
    </message>
    <message>
        <source>全部</source>
        <translation>All</translation>
    </message>
    <message>
        <source>不限</source>
        <translation>Any</translation>
    </message>
    <message>
        <source>站号</source>
        <translation>Station</translation>
    </message>
    <message>
        <source>放大器代码</source>
        <translation>Amplifier code</translation>
    </message>
    <message>
        <source>从</source>
        <translation>From</translation>
    </message>
    <message>
        <source>到</source>
        <translation>To</translation>
    </message>
    <message>
        <source>时间</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>共振频率 (Hz)</source>
        <translation>Resonance (Hz)</translation>
    </message>
    <message>
        <source>备注</source>
        <translation>Note</translation>
    </message>
    <message>
        <source>打开(&amp;O)</source>
        <translation>&amp;Open</translation>
    </message>
    <message>
        <source>加入工作台(&amp;A)</source>
        <translation>&amp;Workbench</translation>
    </message>
    <message>
        <source>设为基准(&amp;R)</source>
        <translation>&amp;Reference</translation>
    </message>
    <message>
        <source>导出(&amp;E)...</source>
        <translation>&amp;Export...</translation>
    </message>
    <message>
        <source>备注(&amp;N)...</source>
        <translation>&amp;Note...</translation>
    </message>
    <message>
        <source>删除(&amp;D)</source>
        <translation>&amp;Delete</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>还没有分析历史。</source>
        <translation>No analysis history yet.</translation>
    </message>
    <message>
        <source>分析历史无法读取：%1</source>
        <translation>The analysis history cannot be read: %1</translation>
    </message>
    <message>
        <source>放大器代码应为 0 至 65535 的数（或 0x 开头的十六进制数）。</source>
        <translation>The amplifier code must be a number from 0 to 65535 (or hexadecimal, starting with 0x).</translation>
    </message>
    <message>
        <source>没有符合条件的分析。</source>
        <translation>No analysis matches the filter.</translation>
    </message>
    <message numerus="yes">
        <source>%n 次分析</source>
        <translation>
            <numerusform>%n analysis</numerusform>
            <numerusform>%n analyses</numerusform>
        </translation>
    </message>
    <message>
        <source>分析 %1 无法读取：%2</source>
        <translation>Analysis %1 cannot be read: %2</translation>
    </message>
    <message>
        <source>已不在分析历史中</source>
        <translation>it is no longer in the analysis history</translation>
    </message>
    <message>
        <source>分析 %1 的备注：</source>
        <translation>Note on analysis %1:</translation>
    </message>
    <message>
        <source>备注无法保存：%1</source>
        <translation>The note cannot be saved: %1</translation>
    </message>
    <message>
        <source>从分析历史中删除这次分析（连同其采样数据）吗？</source>
        <translation>Delete this analysis (with its samples) from the analysis history?</translation>
    </message>
    <message numerus="yes">
        <source>从分析历史中删除这 %n 次分析（连同其采样数据）吗？</source>
        <translation>
            <numerusform>Delete this %n analysis (with its samples) from the analysis history?</numerusform>
            <numerusform>Delete these %n analyses (with their samples) from the analysis history?</numerusform>
        </translation>
    </message>
    <message>
        <source>分析 %1 无法删除：%2</source>
        <translation>Analysis %1 cannot be deleted: %2</translation>
    </message>
</context>
<context>
    <name>vx::MainWindow</name>
    <message>
        <source>通常</source>
        <translation>Normal</translation>
    </message>
    <message>
        <source>上下</source>
        <translation>Up/down</translation>
    </message>
    <message>
        <source>无效</source>
        <translation>Off</translation>
    </message>
    <message>
        <source>有效</source>
        <translation>On</translation>
    </message>
    <message>
        <source>文件(&amp;F)</source>
        <translation>&amp;File</translation>
    </message>
    <message>
        <source>打开(&amp;O)</source>
        <translation>&amp;Open</translation>
    </message>
    <message>
        <source>保存(&amp;S)</source>
        <translation>&amp;Save</translation>
    </message>
    <message>
        <source>打印(&amp;P)</source>
        <translation>&amp;Print</translation>
    </message>
    <message>
        <source>结束(&amp;Q)</source>
        <translation>&amp;Quit</translation>
    </message>
    <message>
        <source>通信设定(&amp;T)</source>
        <translation>Communica&amp;tion</translation>
    </message>
    <message>
        <source>调谐(&amp;U)</source>
        <translation>T&amp;uning</translation>
    </message>
    <message>
        <source>光标移至共振点(&amp;R)</source>
        <translation>Cursor to &amp;resonance</translation>
    </message>
    <message>
        <source>调谐工作台(&amp;W)...</source>
        <translation>Tuning &amp;workbench...</translation>
    </message>
    <message>
        <source>保存分析历史(&amp;H)</source>
        <translation>Keep analysis &amp;history</translation>
    </message>
    <message>
        <source>分析历史(&amp;Y)...</source>
        <translation>Anal&amp;ysis history...</translation>
    </message>
    <message>
        <source>帮助(&amp;H)</source>
        <translation>&amp;Help</translation>
    </message>
    <message>
        <source>主题检索(&amp;H)</source>
        <translation>&amp;Help topics</translation>
    </message>
    <message>
        <source>版本信息(&amp;A)</source>
        <translation>&amp;About</translation>
    </message>
    <message>
        <source>光标位置的<byte value="xd"/>
  频率设定</source>
        <translation>Write frequency<byte value="xd"/>
  at cursor</translation>
    </message>
</context>
<context>
    <name>vx::OverlayPlot</name>
    <message>
        <source>增益 (dB)</source>
        <translation>Gain (dB)</translation>
    </message>
    <message>
        <source>相位 (°)</source>
        <translation>Phase (°)</translation>
    </message>
    <message>
        <source>相干</source>
        <translation>Coherence</translation>
    </message>
    <message>
        <source>频率 (Hz)</source>
        <translation>Frequency (Hz)</translation>
    </message>
    <message>
        <source>共振</source>
        <translation>Resonance</translation>
    </message>
    <message>
        <source>反共振</source>
        <translation>Anti-resonance</translation>
    </message>
</context>
<context>
    <name>vx::ProgressWindow</name>
    <message>
        <source>分析进行中！！</source>
        <translation>Analysis in progress</translation>
    </message>
    <message>
        <source>进行状況：</source>
        <translation>Progress:</translation>
    </message>
    <message>
        <source>状态：</source>
        <translation>Status:</translation>
    </message>
</context>
<context>
    <name>vx::TrendPlot</name>
    <message>
        <source>频率 (Hz)</source>
        <translation>Frequency (Hz)</translation>
    </message>
    <message>
        <source>增益 (dB)</source>
        <translation>Gain (dB)</translation>
    </message>
    <message>
        <source>共振</source>
        <translation>Resonance</translation>
    </message>
    <message>
        <source>反共振</source>
        <translation>Anti-resonance</translation>
    </message>
    <message>
        <source>最强共振</source>
        <translation>Strongest resonance</translation>
    </message>
    <message>
        <source>%1 的共振点与反共振点</source>
        <translation>Resonances and anti-resonances of %1</translation>
    </message>
</context>
<context>
    <name>vx::TrendWindow</name>
    <message>
        <source>趋势 - Vexolan</source>
        <translation>Trend - Vexolan</translation>
    </message>
    <message>
        <source>站号(&amp;S)</source>
        <translation>&amp;Station</translation>
    </message>
    <message>
        <source>刷新(&amp;R)</source>
        <translation>&amp;Reload</translation>
    </message>
    <message>
        <source>还没有分析历史（%1）。</source>
        <translation>No analysis history yet (%1).</translation>
    </message>
    <message>
        <source>无法读取分析历史：%1</source>
        <translation>The analysis history cannot be read: %1</translation>
    </message>
    <message>
        <source>历史中没有站号 %1 的分析。</source>
        <translation>The history holds no analysis of station %1.</translation>
    </message>
</context>
<context>
    <name>vx::UsageNotice</name>
    <message>
        <source>使用上的注意</source>
        <translation>Before use</translation>
    </message>
    <message>
        <source>多台伺服放大器RS485连接场合、</source>
        <translation>With several amplifiers on one RS-485 line,</translation>
    </message>
    <message>
        <source>请确认各伺服放大器的站号是否已设定。</source>
        <translation>check that each has its station number set.</translation>
    </message>
    <message>
        <source>站号重复的状态下发生通信错误，</source>
        <translation>A station number used twice causes errors,</translation>
    </message>
    <message>
        <source>Vexolan功能可能无法正常进行。</source>
        <translation>and Vexolan may not work properly.</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>vx::WorkbenchWindow</name>
    <message>
        <source>调谐工作台 - Vexolan</source>
        <translation>Tuning Workbench - Vexolan</translation>
    </message>
    <message>
        <source>曲线</source>
        <translation>Curve</translation>
    </message>
    <message>
        <source>添加文件(&amp;A)...</source>
        <translation>&amp;Add files...</translation>
    </message>
    <message>
        <source>设为基准(&amp;B)</source>
        <translation>&amp;Set reference</translation>
    </message>
    <message>
        <source>移除(&amp;D)</source>
        <translation>Rem&amp;ove</translation>
    </message>
    <message>
        <source>把当前结果保留为基准（调整前），以便写入后再测量时比较</source>
        <translation>Keep the current result as the reference (before), to compare with the measurement after a write</translation>
    </message>
    <message>
        <source>显示</source>
        <translation>View</translation>
    </message>
    <message>
        <source>差值(&amp;F)</source>
        <translation>Di&amp;fference</translation>
    </message>
    <message>
        <source>每条曲线减去第一条（有基准时为基准）</source>
        <translation>Each curve minus the first (the reference, when there is one)</translation>
    </message>
    <message>
        <source>显示主图曲线(&amp;M)</source>
        <translation>&amp;Main chart curves</translation>
    </message>
    <message>
        <source>在精确响应旁用点线显示主图的曲线</source>
        <translation>Show the main chart&apos;s curve dotted beside the accurate response</translation>
    </message>
    <message>
        <source>复位视图(&amp;R)</source>
        <translation>&amp;Reset view</translation>
    </message>
    <message>
        <source>导出图表(&amp;E)...</source>
        <translation>&amp;Export chart...</translation>
    </message>
    <message>
        <source>趋势(&amp;T)...</source>
        <translation>&amp;Trend...</translation>
    </message>
    <message>
        <source>分析历史中各次分析的共振频率随时间的变化</source>
        <translation>The resonance frequencies of the analyses in the history over time</translation>
    </message>
    <message>
        <source>共振点与反共振点</source>
        <translation>Resonances and anti-resonances</translation>
    </message>
    <message>
        <source>种类</source>
        <translation>Kind</translation>
    </message>
    <message>
        <source>频率[Hz]</source>
        <translation>Frequency [Hz]</translation>
    </message>
    <message>
        <source>增益[dB]</source>
        <translation>Gain [dB]</translation>
    </message>
    <message>
        <source>建议设定与陷波预览</source>
        <translation>Suggestion and notch preview</translation>
    </message>
    <message>
        <source>陷波滤波器１</source>
        <translation>Notch filter 1</translation>
    </message>
    <message>
        <source>陷波滤波器２</source>
        <translation>Notch filter 2</translation>
    </message>
    <message>
        <source>对象</source>
        <translation>Target</translation>
    </message>
    <message>
        <source>频率</source>
        <translation>Frequency</translation>
    </message>
    <message>
        <source>衰减量</source>
        <translation>Depth</translation>
    </message>
    <message>
        <source>写入伺服放大器(&amp;W)</source>
        <translation>&amp;Write to servo amplifier</translation>
    </message>
    <message>
        <source>没有当前结果：请先分析或打开文件。</source>
        <translation>No current result: analyse or open a file first.</translation>
    </message>
    <message>
        <source>%1 Hz，%2 dB</source>
        <translation>%1 Hz, %2 dB</translation>
    </message>
    <message>
        <source>使用中</source>
        <translation>in use</translation>
    </message>
    <message>
        <source>无</source>
        <translation>none</translation>
    </message>
    <message>
        <source>建议：陷波滤波器１ %1；陷波滤波器２ %2；反共振频率０ %3</source>
        <translation>Suggested: notch filter 1 %1; notch filter 2 %2; anti-resonance frequency 0 %3</translation>
    </message>
    <message>
        <source>%1 %2（%3）</source>
        <translation>%1 %2 (%3)</translation>
    </message>
    <message>
        <source>，</source>
        <translation>, </translation>
    </message>
    <message>
        <source>反共振频率０</source>
        <translation>Anti-resonance frequency 0</translation>
    </message>
    <message>
        <source>反共振频率１</source>
        <translation>Anti-resonance frequency 1</translation>
    </message>
    <message>
        <source>反共振频率２</source>
        <translation>Anti-resonance frequency 2</translation>
    </message>
    <message>
        <source>反共振频率３</source>
        <translation>Anti-resonance frequency 3</translation>
    </message>
    <message>
        <source>已写入：%1</source>
        <translation>Written: %1</translation>
    </message>
    <message>
        <source>；</source>
        <translation>; </translation>
    </message>
    <message>
        <source>写入到 %1（%2）站号 %3 的设定</source>
        <translation>Settings written to %1 (%2), station %3</translation>
    </message>
    <message>
        <source>共振</source>
        <translation>Resonance</translation>
    </message>
    <message>
        <source>反共振</source>
        <translation>Anti-resonance</translation>
    </message>
    <message>
        <source>频率 %1 Hz</source>
        <translation>Frequency %1 Hz</translation>
    </message>
    <message>
        <source>频率 %1 Hz&#x3000;｜&#x3000;最近的点（%2）：%3 Hz，%4 dB，%5°</source>
        <translation>Frequency %1 Hz  |  nearest point (%2): %3 Hz, %4 dB, %5°</translation>
    </message>
</context>
</TS>
