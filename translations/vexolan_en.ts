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
</TS>
