<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>AdapterCheck</name>
    <message>
        <source>设备不存在，未检查</source>
        <translation>not checked: the device is not there</translation>
    </message>
    <message>
        <source>本窗口已打开此串口：请先关闭串口再检查</source>
        <translation>not checked: this window has the port open; close the port first</translation>
    </message>
    <message>
        <source>串口未能打开（%1），未检查</source>
        <translation>not checked: the port did not open (%1)</translation>
    </message>
    <message>
        <source>另一个程序占用此串口，未发送</source>
        <translation>nothing sent: another program holds the port</translation>
    </message>
    <message>
        <source>通过</source>
        <translation>Passed</translation>
    </message>
    <message>
        <source>未通过</source>
        <translation>Failed</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Note</translation>
    </message>
    <message>
        <source>检查串口适配器…</source>
        <translation>Check Serial Adapter…</translation>
    </message>
    <message>
        <source>检查串口适配器</source>
        <translation>Check Serial Adapter</translation>
    </message>
    <message>
        <source>串口(&amp;P)：</source>
        <translation>&amp;Port:</translation>
    </message>
    <message>
        <source>波特率(&amp;B)：</source>
        <translation>&amp;Baud rate:</translation>
    </message>
    <message>
        <source>检查(&amp;C)</source>
        <translation>&amp;Check</translation>
    </message>
    <message>
        <source>检查项</source>
        <translation>Check</translation>
    </message>
    <message>
        <source>结果</source>
        <translation>Result</translation>
    </message>
    <message>
        <source>说明</source>
        <translation>Found</translation>
    </message>
    <message>
        <source>修复方法(&amp;F)：</source>
        <translation>&amp;Fixes:</translation>
    </message>
    <message>
        <source>复制</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>本窗口已打开此串口：不会在上面发送任何数据；要检查回显和帧格式，请先关闭串口</source>
        <translation>This window has the port open: nothing is sent on it. To check the echo and the framing, close the port first.</translation>
    </message>
    <message>
        <source>%1：</source>
        <translation>%1:</translation>
    </message>
    <message>
        <source>以 root 身份运行</source>
        <translation>running as root</translation>
    </message>
    <message>
        <source>%1 是设备的所有者</source>
        <translation>%1 owns the device</translation>
    </message>
    <message>
        <source>%1 在 %2 组中</source>
        <translation>%1 is in the group %2</translation>
    </message>
    <message>
        <source>设备对所有用户可读写</source>
        <translation>every user may read and write the device</translation>
    </message>
    <message>
        <source>%1 是 %2 的所有者，但没有读写权限（%3）</source>
        <translation>%1 owns %2 but may not read and write it (%3)</translation>
    </message>
    <message>
        <source>%1 组没有 %2 的读写权限（%3）</source>
        <translation>the group %1 may not read and write %2 (%3)</translation>
    </message>
    <message>
        <source>sudo chmod g+rw %1；用 udev 规则 MODE=&quot;0660&quot; 使其持久</source>
        <translation>sudo chmod g+rw %1; a udev rule with MODE=&quot;0660&quot; makes it last</translation>
    </message>
    <message>
        <source>%1 已加入 %2 组，但本次登录早于加入（%3）</source>
        <translation>%1 joined the group %2 after this session began (%3)</translation>
    </message>
    <message>
        <source>注销并重新登录（或在终端中运行 newgrp %1）</source>
        <translation>Log out and in again (or run newgrp %1 in the terminal)</translation>
    </message>
    <message>
        <source>%1 不在 %2 组中，只有该组可以读写 %3（%4）</source>
        <translation>%1 is not in the group %2, and only that group may read and write %3 (%4)</translation>
    </message>
    <message>
        <source>sudo usermod -aG %1 %2，然后注销并重新登录</source>
        <translation>sudo usermod -aG %1 %2, then log out and in again</translation>
    </message>
    <message>
        <source>ModemManager 会探测新插入的串口：sudo systemctl disable --now ModemManager；或保留它，用 udev 规则 ENV{ID_MM_DEVICE_IGNORE}=&quot;1&quot; 让它忽略此适配器（见 %1）</source>
        <translation>ModemManager probes serial ports as they are plugged in: sudo systemctl disable --now ModemManager; or keep it and have it leave the adapter alone with a udev rule ENV{ID_MM_DEVICE_IGNORE}=&quot;1&quot; (see %1)</translation>
    </message>
    <message>
        <source>brltty 会占用 USB 串口适配器（当作盲文显示器）：sudo apt remove brltty</source>
        <translation>brltty takes USB serial adapters for braille displays: sudo apt remove brltty</translation>
    </message>
    <message>
        <source>关闭 %1（进程 %2），或：kill %2</source>
        <translation>Close %1 (pid %2), or: kill %2</translation>
    </message>
    <message>
        <source>%1（进程 %2）</source>
        <translation>%1 (pid %2)</translation>
    </message>
    <message>
        <source>硬件流控</source>
        <translation>hardware flow control</translation>
    </message>
    <message>
        <source>软件流控</source>
        <translation>software flow control</translation>
    </message>
    <message>
        <source>无流控</source>
        <translation>no flow control</translation>
    </message>
    <message>
        <source>%1 波特，%2%3%4，%5</source>
        <translation>%1 baud, %2%3%4, %5</translation>
    </message>
    <message>
        <source>设备</source>
        <translation>Device</translation>
    </message>
    <message>
        <source>稳定名称</source>
        <translation>Stable name</translation>
    </message>
    <message>
        <source>读写权限</source>
        <translation>Permission</translation>
    </message>
    <message>
        <source>占用</source>
        <translation>Other programs</translation>
    </message>
    <message>
        <source>延迟计时器</source>
        <translation>Latency timer</translation>
    </message>
    <message>
        <source>回显</source>
        <translation>Echo</translation>
    </message>
    <message>
        <source>速率与帧格式</source>
        <translation>Rate and framing</translation>
    </message>
    <message>
        <source>找不到 %1</source>
        <translation>no device at %1</translation>
    </message>
    <message>
        <source>插上适配器；ls -l /dev/serial/by-id/ 列出已插上的适配器</source>
        <translation>Plug the adapter in; ls -l /dev/serial/by-id/ lists the adapters plugged in</translation>
    </message>
    <message>
        <source>%1 不是串口设备</source>
        <translation>%1 is not a serial device</translation>
    </message>
    <message>
        <source>选择一个串口设备，例如 /dev/serial/by-id/ 下的名称</source>
        <translation>Choose a serial device, such as a name under /dev/serial/by-id/</translation>
    </message>
    <message>
        <source>%1 存在（指向 %2）</source>
        <translation>%1 is there (it leads to %2)</translation>
    </message>
    <message>
        <source>%1 存在</source>
        <translation>%1 is there</translation>
    </message>
    <message>
        <source>%1 是稳定名称，换插口或重启后不变</source>
        <translation>%1 is a stable name: it stays with the adapter across sockets and reboots</translation>
    </message>
    <message>
        <source>没有 /dev/serial/by-id/ 名称（不是 USB 适配器，例如内置串口或伪终端）</source>
        <translation>no /dev/serial/by-id/ name (not a USB adapter: a built-in port or a pseudo-terminal)</translation>
    </message>
    <message>
        <source>%1 在下次重启或重新插拔后可能指向另一个适配器；稳定名称：%2</source>
        <translation>%1 may name another adapter after the next reboot or replug; its stable name: %2</translation>
    </message>
    <message>
        <source>改用 %1：kt-sensor --port %1，或在窗口中映射：ln -sf %1 ~/.config/kt-sensor-tool/ports/com1</source>
        <translation>Use %1 instead: kt-sensor --port %1, or map it for the window: ln -sf %1 ~/.config/kt-sensor-tool/ports/com1</translation>
    </message>
    <message>
        <source>%1 的权限允许读写：%2</source>
        <translation>the modes of %1 allow reading and writing: %2</translation>
    </message>
    <message>
        <source>已以读写方式打开 %1：%2</source>
        <translation>opened %1 for reading and writing: %2</translation>
    </message>
    <message>
        <source>%1 拒绝读写（%2），虽然权限位允许：可能是 ACL 或安全模块</source>
        <translation>%1 refused reading and writing (%2) although its modes allow it: an ACL or a security module</translation>
    </message>
    <message>
        <source>getfacl %1 显示其 ACL</source>
        <translation>getfacl %1 shows its ACL</translation>
    </message>
    <message>
        <source>%1 忙：另一个程序以独占方式打开了它</source>
        <translation>%1 is busy: another program opened it exclusively</translation>
    </message>
    <message>
        <source>见“%1”一项</source>
        <translation>See the check &quot;%1&quot;</translation>
    </message>
    <message>
        <source>无法打开 %1：%2</source>
        <translation>cannot open %1: %2</translation>
    </message>
    <message>
        <source>%1 已被占用：%2</source>
        <translation>%1 is held by: %2</translation>
    </message>
    <message>
        <source>，</source>
        <translation>, </translation>
    </message>
    <message>
        <source>没有其他程序打开 %1</source>
        <translation>no other program has %1 open</translation>
    </message>
    <message>
        <source>；伪终端的另一端：%1</source>
        <translation>; the other end of the pseudo-terminal: %1</translation>
    </message>
    <message>
        <source>；本程序已打开它</source>
        <translation>; this program has it open</translation>
    </message>
    <message>
        <source>；只查看了本用户的进程（用 sudo 运行可查看全部）</source>
        <translation>; only this user&apos;s processes could be looked at (run it with sudo to see all)</translation>
    </message>
    <message>
        <source>%1 没有延迟计时器（sysfs 中没有 latency_timer：伪终端、内置串口或无此设置的驱动），不适用</source>
        <translation>%1 has no latency timer (no latency_timer in sysfs: a pseudo-terminal, a built-in port or a driver without one): nothing to check</translation>
    </message>
    <message>
        <source>使其持久：sudo cp %1 /etc/udev/rules.d/，去掉规则行前的 #，再运行 sudo udevadm control --reload &amp;&amp; sudo udevadm trigger；或只用这一行：
%2</source>
        <translation>To make it last: sudo cp %1 /etc/udev/rules.d/, remove the # in front of its rule lines, then sudo udevadm control --reload &amp;&amp; sudo udevadm trigger; or use this line alone:
%2</translation>
    </message>
    <message>
        <source>延迟计时器为 %1 ms</source>
        <translation>the latency timer is %1 ms</translation>
    </message>
    <message>
        <source>延迟计时器原为 %1 ms，请求低延迟后为 %2 ms，直到适配器被拔出</source>
        <translation>the latency timer was %1 ms and is %2 ms since low latency was asked for, until the adapter is unplugged</translation>
    </message>
    <message>
        <source>延迟计时器为 %1 ms：应答以 %1 ms 为一块到达</source>
        <translation>the latency timer is %1 ms: answers arrive in lumps %1 ms apart</translation>
    </message>
    <message>
        <source>；驱动拒绝了低延迟请求</source>
        <translation>; the driver refused low latency</translation>
    </message>
    <message>
        <source>；请求低延迟后仍为 %1 ms</source>
        <translation>; still %1 ms after low latency was asked for</translation>
    </message>
    <message>
        <source>；未请求低延迟</source>
        <translation>; low latency was not asked for</translation>
    </message>
    <message>
        <source>发往地址 %1 的请求没有被送回：适配器不回显</source>
        <translation>nothing came back for a request to address %1: the adapter does not echo</translation>
    </message>
    <message>
        <source>请求后收到的不是回显：%1（有设备应答地址 %2，或线路有干扰）</source>
        <translation>what came back is not an echo: %1 (a device answering address %2, or noise on the line)</translation>
    </message>
    <message>
        <source>适配器送回它发出的每个字节；去除回显已打开</source>
        <translation>the adapter sends back every byte it writes; Remove echo is on</translation>
    </message>
    <message>
        <source>适配器送回它发出的每个字节（%1）</source>
        <translation>the adapter sends back every byte it writes (%1)</translation>
    </message>
    <message>
        <source>在 工具 → 通讯选项 中勾选 去除回显；kt-sensor 自行识别并去除回显，无需设置</source>
        <translation>Turn on Tools → Communication Options → Remove echo in the window; kt-sensor sets an echo aside by itself, nothing to set</translation>
    </message>
    <message>
        <source>无法读取线路设置</source>
        <translation>cannot read the line settings</translation>
    </message>
    <message>
        <source>要求 %1 波特 8N1 无流控，串口实际为：%2</source>
        <translation>asked for %1 baud, 8N1, no flow control; the port took: %2</translation>
    </message>
    <message>
        <source>驱动不接受 %1 波特：选择适配器支持的速率</source>
        <translation>the driver does not take %1 baud: choose a rate the adapter supports</translation>
    </message>
    <message>
        <source>驱动没有接受这些设置：换一个适配器或驱动再试</source>
        <translation>the driver did not take these settings: try another adapter or driver</translation>
    </message>
    <message>
        <source>只有所有者 %1 可以读写 %2（%3）</source>
        <translation>only its owner %1 may read and write %2 (%3)</translation>
    </message>
    <message>
        <source>sudo chgrp dialout %1 &amp;&amp; sudo chmod g+rw %1，并加入 dialout 组；用 udev 规则 GROUP=&quot;dialout&quot;, MODE=&quot;0660&quot; 使其持久</source>
        <translation>sudo chgrp dialout %1 &amp;&amp; sudo chmod g+rw %1, and be in dialout; a udev rule with GROUP=&quot;dialout&quot;, MODE=&quot;0660&quot; makes it last</translation>
    </message>
</context>
<context>
    <name>AddressPanel</name>
    <message>
        <source>设备地址修改操作</source>
        <translation>Change address</translation>
    </message>
    <message>
        <source>将地址       改为</source>
        <translation>From         to</translation>
    </message>
    <message>
        <source>原设备地址</source>
        <translation>Old address</translation>
    </message>
    <message>
        <source>目标设备地址</source>
        <translation>New address</translation>
    </message>
    <message>
        <source>执行</source>
        <translation>Change</translation>
    </message>
    <message>
        <source>读地址</source>
        <translation>Read</translation>
    </message>
    <message>
        <source>地址值范围为：1-250</source>
        <translation>Range: 1-250</translation>
    </message>
</context>
<context>
    <name>BusOverview</name>
    <message>
        <source>总线总览</source>
        <translation>Bus overview</translation>
    </message>
    <message>
        <source>端口 COM%1，%2 波特</source>
        <translation>Port COM%1, %2 baud</translation>
    </message>
    <message>
        <source>地址：</source>
        <translation>Addresses:</translation>
    </message>
    <message>
        <source>如 1-12,15</source>
        <translation>e.g. 1-12,15</translation>
    </message>
    <message>
        <source>应答超时 (ms)：</source>
        <translation>Answer timeout (ms):</translation>
    </message>
    <message>
        <source>轮询间隔 (ms)：</source>
        <translation>Poll interval (ms):</translation>
    </message>
    <message>
        <source>开始</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>地址</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>名称</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>水分 (%)</source>
        <translation>Moisture (%)</translation>
    </message>
    <message>
        <source>温度 (℃)</source>
        <translation>Temperature (℃)</translation>
    </message>
    <message>
        <source>最近结果</source>
        <translation>Last result</translation>
    </message>
    <message>
        <source>响应时间 (ms)</source>
        <translation>Response (ms)</translation>
    </message>
    <message>
        <source>请求</source>
        <translation>Requests</translation>
    </message>
    <message>
        <source>失败</source>
        <translation>Failures</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Hint</translation>
    </message>
    <message>
        <source>连续失败，暂缓轮询</source>
        <translation>(failing in a row: polled less often)</translation>
    </message>
    <message>
        <source>正在轮询 %1 个地址</source>
        <translation>Polling %1 address(es)</translation>
    </message>
    <message>
        <source>已停止</source>
        <translation>Stopped</translation>
    </message>
    <message>
        <source>通讯口已断开，轮询已停止</source>
        <translation>The port went away; polling stopped</translation>
    </message>
    <message>
        <source>地址列表“%1”无效。
请写成 1-12,15 的形式：地址在 1 到 247 之间，不重复。</source>
        <translation>The address list &quot;%1&quot; is not valid.
Write it as 1-12,15: addresses from 1 to 247, none twice.</translation>
    </message>
</context>
<context>
    <name>CalibrationPanel</name>
    <message>
        <source>低温点</source>
        <translation>Low</translation>
    </message>
    <message>
        <source>1.将PT100放入低温环境中，比如度冰水混合物中，用精确的万用表量出此时的电阻值 RL=</source>
        <translation>1. Put the PT100 in ice water; measure its resistance
with a meter: RL=</translation>
    </message>
    <message>
        <source>低温点万用表电阻值 RL</source>
        <translation>Low point, meter RL</translation>
    </message>
    <message>
        <source>2.在相同的低温环境中，接到设备上，读出此时的电阻值 RB=</source>
        <translation>2. Still cold, wired to the sensor,
read RB=</translation>
    </message>
    <message>
        <source>低温点设备电阻值 RB</source>
        <translation>Low point, sensor RB</translation>
    </message>
    <message>
        <source>读阻值</source>
        <translation>Read</translation>
    </message>
    <message>
        <source>高温点</source>
        <translation>High</translation>
    </message>
    <message>
        <source>1.将PT100放入60环境中，用精确万用表量出此时的电阻值  RH=</source>
        <translation>1. At 60 °C, measure the PT100 with a meter: RH=</translation>
    </message>
    <message>
        <source>高温点万用表电阻值 RH</source>
        <translation>High point, meter RH</translation>
    </message>
    <message>
        <source>2.在相同的高温环境中，接到设备上，读出此时的电阻值 RA=</source>
        <translation>2. Still hot, wired to the sensor,
read RA=</translation>
    </message>
    <message>
        <source>高温点设备电阻值 RA</source>
        <translation>High point, sensor RA</translation>
    </message>
    <message>
        <source>电压</source>
        <translation>Voltage</translation>
    </message>
    <message>
        <source>读电压</source>
        <translation>Voltage</translation>
    </message>
    <message>
        <source>斜率计算公式：LA=(RH-RL)/(RA-RB)</source>
        <translation>Slope: LA=(RH-RL)/(RA-RB)</translation>
    </message>
    <message>
        <source>偏移量计算公式：OF=RH-RB*LA</source>
        <translation>Offset: OF=RH-RB*LA</translation>
    </message>
    <message>
        <source>斜率   LA=</source>
        <translation>Slope LA=</translation>
    </message>
    <message>
        <source>斜率 LA</source>
        <translation>Slope LA</translation>
    </message>
    <message>
        <source>读出</source>
        <translation>Read</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Set</translation>
    </message>
    <message>
        <source>此值为10000时，实际系数为1，LA&apos;=LA/10000(值范围为5000-15000)</source>
        <translation>10000 means a factor of 1: LA&apos;=LA/10000 (5000-15000)</translation>
    </message>
    <message>
        <source>偏移量 OF=</source>
        <translation>Offs. OF=</translation>
    </message>
    <message>
        <source>偏移量 OF</source>
        <translation>Offset OF</translation>
    </message>
    <message>
        <source>此值为5000时实际偏移量为0欧，实际偏移量为LF&apos;=(5000-LF)/100欧,值范围为0-9500</source>
        <translation>5000 means an offset of 0 Ω; the offset is LF&apos;=(5000-LF)/100 Ω, range 0-9500</translation>
    </message>
    <message>
        <source>参数复位</source>
        <translation>Reset</translation>
    </message>
    <message>
        <source>计数参数</source>
        <translation>Compute</translation>
    </message>
    <message>
        <source>温度两点法校准</source>
        <translation>Two-point temperature calibration</translation>
    </message>
</context>
<context>
    <name>ClientArea</name>
    <message>
        <source>kt-sensor-tool · KT7416R / KT9531R 土壤水分温度传感器 Modbus RTU 设置与测试工具</source>
        <translation>kt-sensor-tool · KT7416R / KT9531R soil moisture and temperature sensors: Modbus RTU setup and test</translation>
    </message>
</context>
<context>
    <name>CommandMonitorPanel</name>
    <message>
        <source>二次开发命令观察窗口</source>
        <translation>Commands, for your own software</translation>
    </message>
    <message>
        <source>发送命令:</source>
        <translation>Sent:</translation>
    </message>
    <message>
        <source>接收命令:</source>
        <translation>Reply:</translation>
    </message>
</context>
<context>
    <name>Listen</name>
    <message>
        <source>总线监听</source>
        <translation>Bus listener</translation>
    </message>
    <message>
        <source>串口：</source>
        <translation>Port:</translation>
    </message>
    <message>
        <source>COM2 或 /dev/ttyUSB1</source>
        <translation>COM2 or /dev/ttyUSB1</translation>
    </message>
    <message>
        <source>波特率：</source>
        <translation>Baud rate:</translation>
    </message>
    <message>
        <source>应答超时 (ms)：</source>
        <translation>Answer timeout (ms):</translation>
    </message>
    <message>
        <source>开始</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>保存抓包…</source>
        <translation>Save capture…</translation>
    </message>
    <message>
        <source>只监听，从不发送：串口以只读方式打开，总线上的主站照常工作。</source>
        <translation>Listens only, never sends: the port is opened read-only, and the bus&apos;s own master goes on as before.</translation>
    </message>
    <message>
        <source>地址</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>请求</source>
        <translation>Requests</translation>
    </message>
    <message>
        <source>应答</source>
        <translation>Answers</translation>
    </message>
    <message>
        <source>用时 最近/平均/最大 (ms)</source>
        <translation>Time last/mean/max (ms)</translation>
    </message>
    <message>
        <source>水分 (%)</source>
        <translation>Moisture (%)</translation>
    </message>
    <message>
        <source>温度 (℃)</source>
        <translation>Temperature (℃)</translation>
    </message>
    <message>
        <source>正在监听 %1，%2 波特</source>
        <translation>Listening on %1, %2 baud</translation>
    </message>
    <message>
        <source>已停止</source>
        <translation>Stopped</translation>
    </message>
    <message>
        <source>%1 已断开，监听已停止</source>
        <translation>%1 went away; listening stopped</translation>
    </message>
    <message>
        <source>无法打开 %1：%2</source>
        <translation>Cannot open %1: %2</translation>
    </message>
    <message>
        <source>%1 正由主窗口使用。监听需要自己的串口：请接第二个适配器，或先关闭主窗口的串口。</source>
        <translation>%1 is in use by the main window. The listener needs a port of its own: connect a second adapter, or close the main window&apos;s port first.</translation>
    </message>
    <message>
        <source>请选择串口（COM1 至 COM16）或填写设备路径。</source>
        <translation>Choose a port (COM1 to COM16) or type a device path.</translation>
    </message>
    <message>
        <source>保存抓包</source>
        <translation>Save capture</translation>
    </message>
    <message>
        <source>已保存 %1 帧到 %2</source>
        <translation>Saved %1 frames to %2</translation>
    </message>
    <message>
        <source>无法保存 %1：%2</source>
        <translation>Cannot save %1: %2</translation>
    </message>
</context>
<context>
    <name>ModbusFieldsPanel</name>
    <message>
        <source>设备地址</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>功 能 码</source>
        <translation>Func.</translation>
    </message>
    <message>
        <source>超始地址</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>数据长度</source>
        <translation>Count</translation>
    </message>
    <message>
        <source>MODBUS设置</source>
        <translation>Modbus</translation>
    </message>
</context>
<context>
    <name>ObservationPanel</name>
    <message>
        <source>观察窗</source>
        <translation>Readings</translation>
    </message>
    <message>
        <source>定时时长(ms)</source>
        <translation>Period (ms)</translation>
    </message>
    <message>
        <source>单次</source>
        <translation>Once</translation>
    </message>
    <message>
        <source>循环</source>
        <translation>Loop</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>运行状态指示</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>误码率</source>
        <translation>Error rate</translation>
    </message>
    <message>
        <source>测试统计</source>
        <translation>Test count</translation>
    </message>
    <message>
        <source>水  分</source>
        <translation>Moisture</translation>
    </message>
    <message>
        <source>温  度</source>
        <translation>Temp.</translation>
    </message>
    <message>
        <source>水分量程缩放系数</source>
        <translation>Scale factor</translation>
    </message>
    <message>
        <source>气     压</source>
        <translation>Pressure</translation>
    </message>
</context>
<context>
    <name>OperatorTexts</name>
    <message>
        <source>KT7416R土壤水分温度传感器工具软件</source>
        <translation>KT7416R soil moisture and temperature sensor tool</translation>
    </message>
    <message>
        <source>KT7416R及KT9531R水分温度传感器工具软件-kt-sensor-tool 开源调试工具</source>
        <translation>KT7416R and KT9531R moisture and temperature sensor tool - kt-sensor-tool, an open-source test tool</translation>
    </message>
    <message>
        <source>打开串口出错，请确定串口是否已被占用</source>
        <translation>The serial port could not be opened. Is it in use by another program?</translation>
    </message>
    <message>
        <source>请选择端口</source>
        <translation>Please choose a port.</translation>
    </message>
    <message>
        <source>所选的串行端口已被其他设备所使用!</source>
        <translation>The chosen serial port is in use by another device!</translation>
    </message>
    <message>
        <source>系统信息</source>
        <translation>System message</translation>
    </message>
    <message>
        <source>串口设置保存成功</source>
        <translation>Serial port settings saved.</translation>
    </message>
    <message>
        <source>系统提示</source>
        <translation>System notice</translation>
    </message>
    <message>
        <source>串口设置保存失败</source>
        <translation>The serial port settings could not be saved.</translation>
    </message>
    <message>
        <source>你输入的设备地址格式有误!</source>
        <translation>The device address you entered is not valid!</translation>
    </message>
    <message>
        <source>你输入的功能码格式有误!</source>
        <translation>The function code you entered is not valid!</translation>
    </message>
    <message>
        <source>你输入的数据长度格式有误!</source>
        <translation>The count you entered is not valid!</translation>
    </message>
    <message>
        <source>你输入的起始地址格式有误!</source>
        <translation>The start address you entered is not valid!</translation>
    </message>
    <message>
        <source>你输入的数据长度格式有误,正确的值应该为1-7!</source>
        <translation>The count you entered is not valid; it should be 1-7!</translation>
    </message>
    <message>
        <source>你输入的定时时长格式有误，应该为数字，值范围为100-60000!</source>
        <translation>The period you entered is not valid; it should be a number from 100 to 60000!</translation>
    </message>
    <message>
        <source>你输入的定时时长格式有误，应该为数字，值范围为50-60000!</source>
        <translation>The period you entered is not valid; it should be a number from 50 to 60000!</translation>
    </message>
    <message>
        <source>你输入的值有误!</source>
        <translation>The value you entered is not valid!</translation>
    </message>
    <message>
        <source>除数不能为零</source>
        <translation>The divisor cannot be zero.</translation>
    </message>
    <message>
        <source>你输入的原设备地址格式有误!</source>
        <translation>The old device address you entered is not valid!</translation>
    </message>
    <message>
        <source>你输入的目标设备地址格式有误!</source>
        <translation>The new device address you entered is not valid!</translation>
    </message>
    <message>
        <source>请指定正确的设备地址，正确值范围为1-35</source>
        <translation>Please give a valid device address, from 1 to 35.</translation>
    </message>
    <message>
        <source>请指定正确的设备地址，正确值范围为1-35!</source>
        <translation>Please give a valid device address, from 1 to 35!</translation>
    </message>
    <message>
        <source>文件(&amp;F)</source>
        <translation>&amp;File</translation>
    </message>
    <message>
        <source>查看(&amp;V)</source>
        <translation>&amp;View</translation>
    </message>
    <message>
        <source>工具(&amp;T)</source>
        <translation>&amp;Tools</translation>
    </message>
    <message>
        <source>帮助(&amp;H)</source>
        <translation>&amp;Help</translation>
    </message>
    <message>
        <source>退出(&amp;X)</source>
        <translation>E&amp;xit</translation>
    </message>
    <message>
        <source>关于(&amp;A)</source>
        <translation>&amp;About</translation>
    </message>
    <message>
        <source>kt-sensor-tool %1
KT7416R / KT9531R 土壤水分温度传感器 Modbus RTU 设置与测试工具

许可证：GPL-3.0-or-later
设置目录：%2</source>
        <translation>kt-sensor-tool %1
Setup and test tool for the KT7416R / KT9531R soil moisture and temperature sensors over Modbus RTU

Licence: GPL-3.0-or-later
Settings directory: %2</translation>
    </message>
    <message>
        <source>关于 kt-sensor-tool</source>
        <translation>About kt-sensor-tool</translation>
    </message>
</context>
<context>
    <name>ParameterPanel</name>
    <message>
        <source>水分量程缩放系数</source>
        <translation>Scale factor</translation>
    </message>
    <message>
        <source>值范围为：0.2000-5.0000</source>
        <translation>Range: 0.2000-5.0000</translation>
    </message>
    <message>
        <source>写入</source>
        <translation>Write</translation>
    </message>
    <message>
        <source>水分偏移校准值</source>
        <translation>Offset</translation>
    </message>
    <message>
        <source>值范围为：1000到64535</source>
        <translation>Range: 1000 to 64535</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Set</translation>
    </message>
    <message>
        <source>水分最大值</source>
        <translation>Maximum</translation>
    </message>
    <message>
        <source>值范围为：1000-10000</source>
        <translation>Range: 1000-10000</translation>
    </message>
    <message>
        <source>水分最小值</source>
        <translation>Minimum</translation>
    </message>
    <message>
        <source>值范围为：0-1000</source>
        <translation>Range: 0-1000</translation>
    </message>
    <message>
        <source>量程系数</source>
        <translation>Range</translation>
    </message>
    <message>
        <source>值范围为：1,2,4</source>
        <translation>Values: 1, 2, 4</translation>
    </message>
    <message>
        <source>参数</source>
        <translation>Parameters</translation>
    </message>
    <message>
        <source>读出</source>
        <translation>Read</translation>
    </message>
</context>
<context>
    <name>PortMap</name>
    <message>
        <source>端口映射…</source>
        <translation>Port map…</translation>
    </message>
    <message>
        <source>端口映射</source>
        <translation>Port map</translation>
    </message>
    <message>
        <source>端口</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>映射到</source>
        <translation>Mapped to</translation>
    </message>
    <message>
        <source>方式</source>
        <translation>Kind</translation>
    </message>
    <message>
        <source>默认</source>
        <translation>Default</translation>
    </message>
    <message>
        <source>串口设备</source>
        <translation>Serial device</translation>
    </message>
    <message>
        <source>RTU over TCP</source>
        <translation>RTU over TCP</translation>
    </message>
    <message>
        <source>Modbus TCP</source>
        <translation>Modbus TCP</translation>
    </message>
    <message>
        <source>地址无效</source>
        <translation>Bad address</translation>
    </message>
    <message>
        <source>COM%1 映射到</source>
        <translation>COM%1 maps to</translation>
    </message>
    <message>
        <source>本机串口设备</source>
        <translation>Serial device on this computer</translation>
    </message>
    <message>
        <source>名称</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>厂商</source>
        <translation>Maker</translation>
    </message>
    <message>
        <source>序列号</source>
        <translation>Serial number</translation>
    </message>
    <message>
        <source>设备</source>
        <translation>Device</translation>
    </message>
    <message>
        <source>刷新</source>
        <translation>Refresh</translation>
    </message>
    <message>
        <source>设备路径</source>
        <translation>Device path</translation>
    </message>
    <message>
        <source>网络地址</source>
        <translation>Network address</translation>
    </message>
    <message>
        <source>RTU over TCP（串口服务器）</source>
        <translation>RTU over TCP (device server)</translation>
    </message>
    <message>
        <source>Modbus TCP（网关）</source>
        <translation>Modbus TCP (gateway)</translation>
    </message>
    <message>
        <source>主机</source>
        <translation>Host</translation>
    </message>
    <message>
        <source>默认（%1）</source>
        <translation>Default (%1)</translation>
    </message>
    <message>
        <source>测试连接</source>
        <translation>Test connection</translation>
    </message>
    <message>
        <source>保存映射</source>
        <translation>Save mapping</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>新的映射在主窗口下次选择该串口号时生效。</source>
        <translation>A new mapping takes effect when the port is next chosen in the main window.</translation>
    </message>
    <message>
        <source>正在测试 %1…</source>
        <translation>Testing %1…</translation>
    </message>
    <message>
        <source>已连接到 %1：网络通畅。传感器是否应答，保存后在主窗口用“单次”检查。</source>
        <translation>Connected to %1: the network path works. Whether the sensor answers, check with “Once” in the main window after saving.</translation>
    </message>
    <message>
        <source>%1 拒绝连接：主机在，但这个端口没有服务。检查端口号，以及串口服务器是否设为 TCP 服务器模式。</source>
        <translation>%1 refused the connection: the host is there, but nothing listens on that port. Check the port number, and that the device server is in TCP server mode.</translation>
    </message>
    <message>
        <source>找不到主机 %1：检查主机名，或改用 IP 地址。</source>
        <translation>Host not found: %1. Check the name, or use the IP address.</translation>
    </message>
    <message>
        <source>%1 在 %2 秒内没有应答：检查 IP 地址、网线或路由器，以及防火墙。</source>
        <translation>No answer from %1 within %2 s: check the IP address, the cable or router, and any firewall.</translation>
    </message>
    <message>
        <source>无法到达 %1（%2）：检查本机的网络连接。</source>
        <translation>Cannot reach %1 (%2): check this computer&apos;s network connection.</translation>
    </message>
    <message>
        <source>无法连接 %1：%2</source>
        <translation>Cannot connect to %1: %2</translation>
    </message>
    <message>
        <source>%1 已打开并关闭：设备可用。</source>
        <translation>%1 opened and closed again: the device can be used.</translation>
    </message>
    <message>
        <source>找不到设备 %1：检查适配器是否插好，路径是否写对。</source>
        <translation>No device at %1: check that the adapter is plugged in and the path is right.</translation>
    </message>
    <message>
        <source>无权打开 %1：把用户加入 dialout 组（sudo usermod -aG dialout $USER），然后重新登录。</source>
        <translation>Not allowed to open %1: add the user to the dialout group (sudo usermod -aG dialout $USER), then log in again.</translation>
    </message>
    <message>
        <source>%1 已被占用：先关闭正在用它的程序（也可能是主窗口自己）。</source>
        <translation>%1 is in use: close the program that holds it first (it may be the main window itself).</translation>
    </message>
    <message>
        <source>无法打开 %1：%2</source>
        <translation>Cannot open %1: %2</translation>
    </message>
    <message>
        <source>COM%1 已映射到 %2。</source>
        <translation>COM%1 is now mapped to %2.</translation>
    </message>
    <message>
        <source>COM%1 已恢复为默认的 %2。</source>
        <translation>COM%1 is back to its default, %2.</translation>
    </message>
    <message>
        <source>请在列表中选择设备，或填写设备路径。</source>
        <translation>Choose a device in the list, or enter its path.</translation>
    </message>
    <message>
        <source>设备路径应以 / 开头：%1</source>
        <translation>A device path starts with /: %1</translation>
    </message>
    <message>
        <source>主机名或 IP 地址无效：“%1”</source>
        <translation>Not a host name or IP address: “%1”</translation>
    </message>
    <message>
        <source>端口应为 1 到 65535 的整数：“%1”</source>
        <translation>The port must be a whole number from 1 to 65535: “%1”</translation>
    </message>
    <message>
        <source>RTU over TCP 需要端口号：串口服务器上设置的 TCP 端口。</source>
        <translation>RTU over TCP needs a port: the TCP port set on the device server.</translation>
    </message>
    <message>
        <source>无法写入 %1：%2
映射没有改变。</source>
        <translation>Cannot write %1: %2
The mapping is unchanged.</translation>
    </message>
</context>
<context>
    <name>PortPanel</name>
    <message>
        <source>串口设置</source>
        <translation>Serial port</translation>
    </message>
    <message>
        <source>串口号</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>波特率</source>
        <translation>Baud</translation>
    </message>
    <message>
        <source>保存设置</source>
        <translation>Save</translation>
    </message>
</context>
<context>
    <name>Reconnect</name>
    <message>
        <source>COM%1 已断开 %2，等待重新连接</source>
        <translation>COM%1 lost at %2, waiting to reconnect</translation>
    </message>
    <message>
        <source>COM%1 已重新连接 %2</source>
        <translation>COM%1 reconnected at %2</translation>
    </message>
    <message>
        <source>波特率 %1 已生效，未保存（保存设置 可保存）</source>
        <translation>%1 baud in use, not saved (Save stores it)</translation>
    </message>
</context>
<context>
    <name>Scan</name>
    <message>
        <source>查找传感器…</source>
        <translation>Find sensor…</translation>
    </message>
    <message>
        <source>查找传感器</source>
        <translation>Find sensor</translation>
    </message>
    <message>
        <source>串口：COM%1</source>
        <translation>Port: COM%1</translation>
    </message>
    <message>
        <source>第一步：在各波特率下读地址</source>
        <translation>Step 1: read the address at each baud rate</translation>
    </message>
    <message>
        <source>每次只连接一台传感器</source>
        <translation>Connect one sensor at a time</translation>
    </message>
    <message>
        <source>查找波特率</source>
        <translation>Find baud rate</translation>
    </message>
    <message>
        <source>第二步（可选）：逐个地址读寄存器 0</source>
        <translation>Step 2 (optional): read register 0 at each address</translation>
    </message>
    <message>
        <source>波特率</source>
        <translation>Baud rate</translation>
    </message>
    <message>
        <source>地址</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>至</source>
        <translation>to</translation>
    </message>
    <message>
        <source>查找地址</source>
        <translation>Find addresses</translation>
    </message>
    <message>
        <source>应答超时(ms)</source>
        <translation>Answer timeout (ms)</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>使用</source>
        <translation>Use</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>多台设备同时应答，请每次只连接一台</source>
        <translation>Several devices answered at once; connect one at a time</translation>
    </message>
    <message>
        <source>剩余时间约 %1 秒</source>
        <translation>About %1 s left</translation>
    </message>
    <message>
        <source>查找完毕，%1 处应答</source>
        <translation>Done: %1 answered</translation>
    </message>
    <message>
        <source>查找完毕，没有传感器应答</source>
        <translation>Done: no sensor answered</translation>
    </message>
    <message>
        <source>已停止</source>
        <translation>Stopped</translation>
    </message>
</context>
<context>
    <name>StatusLight</name>
    <message>
        <source>通讯状态：正常</source>
        <translation>Link status: normal</translation>
    </message>
    <message>
        <source>通讯状态：等待</source>
        <translation>Link status: waiting</translation>
    </message>
    <message>
        <source>通讯状态：未连接</source>
        <translation>Link status: not connected</translation>
    </message>
    <message>
        <source>数据采集通讯状态指示</source>
        <translation>Link status of the measurements</translation>
    </message>
</context>
<context>
    <name>Traffic</name>
    <message>
        <source>正常</source>
        <translation>Normal</translation>
    </message>
    <message>
        <source>无应答</source>
        <translation>No answer</translation>
    </message>
    <message>
        <source>检查 A/B 接线、波特率、设备地址和供电</source>
        <translation>Check the A/B wiring, baud rate, device address and power</translation>
    </message>
    <message>
        <source>应答不全</source>
        <translation>Incomplete</translation>
    </message>
    <message>
        <source>线路干扰或波特率不符</source>
        <translation>Line noise or a wrong baud rate</translation>
    </message>
    <message>
        <source>校验错误</source>
        <translation>CRC error</translation>
    </message>
    <message>
        <source>线路干扰、接地或终端电阻</source>
        <translation>Line noise, grounding or termination</translation>
    </message>
    <message>
        <source>地址不符</source>
        <translation>Wrong address</translation>
    </message>
    <message>
        <source>总线上有其他设备或地址设置错误</source>
        <translation>Another device on the bus, or a wrong address</translation>
    </message>
    <message>
        <source>功能码不符</source>
        <translation>Wrong function</translation>
    </message>
    <message>
        <source>异常应答 %1</source>
        <translation>Exception %1</translation>
    </message>
    <message>
        <source>回显</source>
        <translation>Echo</translation>
    </message>
    <message>
        <source>多余字节</source>
        <translation>Stray bytes</translation>
    </message>
    <message>
        <source>迟到应答</source>
        <translation>Late answer</translation>
    </message>
    <message>
        <source>延长应答超时</source>
        <translation>Lengthen the answer timeout</translation>
    </message>
    <message>
        <source>非法功能</source>
        <translation>Illegal function</translation>
    </message>
    <message>
        <source>传感器只支持功能码 3（读）和 6（写），检查功能码</source>
        <translation>Only functions 3 (read) and 6 (write) are supported; check the function code</translation>
    </message>
    <message>
        <source>非法数据地址</source>
        <translation>Illegal data address</translation>
    </message>
    <message>
        <source>传感器没有这个寄存器，检查起始地址和数据长度</source>
        <translation>The sensor has no such register; check the start address and count</translation>
    </message>
    <message>
        <source>非法数据值</source>
        <translation>Illegal data value</translation>
    </message>
    <message>
        <source>传感器不接受这个值或寄存器个数，检查取值范围</source>
        <translation>The sensor refuses this value or register count; check the range</translation>
    </message>
    <message>
        <source>从站设备故障</source>
        <translation>Server device failure</translation>
    </message>
    <message>
        <source>传感器内部故障，检查探头和供电，必要时断电重启</source>
        <translation>Sensor fault; check the probe and supply, and power it off and on if needed</translation>
    </message>
    <message>
        <source>写串口失败</source>
        <translation>Write failed</translation>
    </message>
    <message>
        <source>检查串口是否被其他程序占用</source>
        <translation>Check whether another program holds the serial port</translation>
    </message>
    <message>
        <source>检查 USB 转 RS-485 适配器是否插好</source>
        <translation>Check that the USB to RS-485 adapter is plugged in</translation>
    </message>
    <message>
        <source>串口错误</source>
        <translation>Serial port error</translation>
    </message>
    <message>
        <source>异常 %1</source>
        <translation>Exception %1</translation>
    </message>
    <message>
        <source>传感器返回了未定义的异常码 %1</source>
        <translation>The sensor answered with undefined exception code %1</translation>
    </message>
    <message>
        <source>发</source>
        <translation>Out</translation>
    </message>
    <message>
        <source>收</source>
        <translation>In</translation>
    </message>
    <message>
        <source>读 地址 %1 寄存器 %2 起 %3 个</source>
        <translation>Read address %1, %3 registers from %2</translation>
    </message>
    <message>
        <source>读地址（经地址 250，任何地址的传感器都应答）</source>
        <translation>Read address (through address 250, which a sensor at any address answers)</translation>
    </message>
    <message>
        <source>写 地址 %1 寄存器 %2 = %3</source>
        <translation>Write address %1 register %2 = %3</translation>
    </message>
    <message>
        <source>改地址 %1 → %2</source>
        <translation>Change address %1 → %2</translation>
    </message>
    <message>
        <source>水分 %1 %</source>
        <translation>Moisture %1 %</translation>
    </message>
    <message>
        <source>温度 %1 ℃</source>
        <translation>Temperature %1 ℃</translation>
    </message>
    <message>
        <source>寄存器 %1 = %2</source>
        <translation>Register %1 = %2</translation>
    </message>
    <message>
        <source>传感器地址 %1</source>
        <translation>Sensor address %1</translation>
    </message>
    <message>
        <source>已写入 地址 %1 寄存器 %2 = %3</source>
        <translation>Written: address %1 register %2 = %3</translation>
    </message>
    <message>
        <source>地址已改为 %1</source>
        <translation>Address changed to %1</translation>
    </message>
    <message>
        <source>时间</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>方向</source>
        <translation>Dir.</translation>
    </message>
    <message>
        <source>字节</source>
        <translation>Bytes</translation>
    </message>
    <message>
        <source>结果</source>
        <translation>Result</translation>
    </message>
    <message>
        <source>说明</source>
        <translation>Details</translation>
    </message>
    <message>
        <source>用时</source>
        <translation>Time taken</translation>
    </message>
    <message>
        <source>发送</source>
        <translation>Sent</translation>
    </message>
    <message>
        <source>异常</source>
        <translation>Exception</translation>
    </message>
    <message>
        <source>其他</source>
        <translation>Other</translation>
    </message>
    <message>
        <source>清零</source>
        <translation>Reset</translation>
    </message>
    <message>
        <source>较早的 %1 行已不在记录中（只保留最近的 %2 行）</source>
        <translation>The %1 oldest rows are no longer in the log (only the latest %2 are kept)</translation>
    </message>
    <message>
        <source>串口已重新打开</source>
        <translation>Port reopened</translation>
    </message>
    <message>
        <source>适配器回显发送的数据，勾选 工具 → 通讯选项 → 去除回显</source>
        <translation>The adapter echoes; turn on Tools → Communication Options → Remove echo</translation>
    </message>
    <message>
        <source>串口设备 %1 已断开</source>
        <translation>%1 is gone</translation>
    </message>
    <message>
        <source>无法打开 %1：找不到设备</source>
        <translation>Cannot open %1: not found</translation>
    </message>
    <message>
        <source>检查适配器是否插好，或在 串口号 中另选串口</source>
        <translation>Plug in the adapter, or choose another port</translation>
    </message>
    <message>
        <source>无法打开 %1：没有权限</source>
        <translation>Cannot open %1: permission denied</translation>
    </message>
    <message>
        <source>把用户加入 dialout 组（sudo usermod -aG dialout $USER），然后重新登录</source>
        <translation>sudo usermod -aG dialout $USER, then log in again</translation>
    </message>
    <message>
        <source>无法打开 %1：已被占用</source>
        <translation>Cannot open %1: busy</translation>
    </message>
    <message>
        <source>另一个程序打开了它，关闭那个程序后重新选择串口</source>
        <translation>Another program has it open; close it, choose the port again</translation>
    </message>
    <message>
        <source>无法打开 %1</source>
        <translation>Cannot open %1</translation>
    </message>
    <message>
        <source>未选择串口</source>
        <translation>No port chosen</translation>
    </message>
    <message>
        <source>在 串口号 中选择串口</source>
        <translation>Choose a port in the Port list</translation>
    </message>
    <message>
        <source>适配器回显发送的数据（已去除回显）</source>
        <translation>The adapter echoes what is sent (removed, as Remove echo is on)</translation>
    </message>
    <message>
        <source>网关路径不可用</source>
        <translation>Gateway path unavailable</translation>
    </message>
    <message>
        <source>检查网关的串口设置和地址转发</source>
        <translation>Check the gateway&apos;s serial settings and routing</translation>
    </message>
    <message>
        <source>网关目标设备无响应</source>
        <translation>Gateway target failed to respond</translation>
    </message>
    <message>
        <source>检查网关串口的波特率和其后的传感器</source>
        <translation>Check the gateway&apos;s baud rate and the sensor behind it</translation>
    </message>
    <message>
        <source>无法连接 %1：连接被拒绝</source>
        <translation>Cannot connect to %1: refused</translation>
    </message>
    <message>
        <source>检查地址、端口，以及网关是否在运行</source>
        <translation>Check the address, the port and that the gateway runs</translation>
    </message>
    <message>
        <source>无法连接 %1：找不到主机</source>
        <translation>Cannot connect to %1: host not found</translation>
    </message>
    <message>
        <source>检查主机名或 IP 地址</source>
        <translation>Check the host name or IP address</translation>
    </message>
    <message>
        <source>无法连接 %1：网络不通或超时</source>
        <translation>Cannot connect to %1: unreachable or timed out</translation>
    </message>
    <message>
        <source>检查网络，以及网关是否通电</source>
        <translation>Check the network and the gateway&apos;s power</translation>
    </message>
    <message>
        <source>与 %1 的连接已断开</source>
        <translation>Connection to %1 lost</translation>
    </message>
    <message>
        <source>检查网络，以及网关是否在线</source>
        <translation>Check the network and that the gateway is online</translation>
    </message>
    <message>
        <source>网络帧 %1</source>
        <translation>network frame %1</translation>
    </message>
    <message>
        <source>%1（网络帧 %2）</source>
        <translation>%1 (network frame %2)</translation>
    </message>
    <message>
        <source>%1（其中网络往返约 %2 ms）</source>
        <translation>%1 (of which network round trip about %2 ms)</translation>
    </message>
</context>
<context>
    <name>TrafficUi</name>
    <message>
        <source>记录通讯到文件(&amp;R)…</source>
        <translation>&amp;Record Traffic to File…</translation>
    </message>
    <message>
        <source>通讯记录(&amp;L)</source>
        <translation>Traffic &amp;Log</translation>
    </message>
    <message>
        <source>通讯选项(&amp;O)…</source>
        <translation>Communication &amp;Options…</translation>
    </message>
    <message>
        <source>只看问题(&amp;P)</source>
        <translation>&amp;Problems only</translation>
    </message>
    <message>
        <source>复制所选行(&amp;C)</source>
        <translation>&amp;Copy Selected Rows</translation>
    </message>
    <message>
        <source>另存为 CSV(&amp;S)…</source>
        <translation>&amp;Save as CSV…</translation>
    </message>
    <message>
        <source>通讯选项</source>
        <translation>Communication Options</translation>
    </message>
    <message>
        <source>应答超时(&amp;T)：</source>
        <translation>Answer &amp;timeout:</translation>
    </message>
    <message>
        <source> 毫秒</source>
        <translation> ms</translation>
    </message>
    <message>
        <source>去除回显(&amp;E)</source>
        <translation>Remove &amp;echo</translation>
    </message>
    <message>
        <source>串口断开后自动重连(&amp;R)</source>
        <translation>&amp;Reconnect when the port is lost</translation>
    </message>
    <message>
        <source>通讯选项未能保存到 %1</source>
        <translation>The communication options could not be saved to %1</translation>
    </message>
    <message>
        <source>最后一次通讯的结果</source>
        <translation>Outcome of the last transaction</translation>
    </message>
    <message>
        <source>通讯计数</source>
        <translation>Transaction counters</translation>
    </message>
    <message>
        <source>应答用时：最近、平均、最大</source>
        <translation>Response time: last, mean, maximum</translation>
    </message>
    <message>
        <source>尚无通讯</source>
        <translation>No traffic yet</translation>
    </message>
    <message>
        <source>%1：%2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>%1 %2 / %3 / %4 ms</source>
        <translation>%1 %2 / %3 / %4 ms</translation>
    </message>
    <message>
        <source>通讯记录</source>
        <translation>Traffic Log</translation>
    </message>
    <message>
        <source>已丢弃的较早记录</source>
        <translation>Older rows dropped</translation>
    </message>
    <message>
        <source>记录通讯到文件</source>
        <translation>Record Traffic to File</translation>
    </message>
    <message>
        <source>通讯记录另存为</source>
        <translation>Save Traffic Log As</translation>
    </message>
    <message>
        <source>CSV 文件 (*.csv)</source>
        <translation>CSV files (*.csv)</translation>
    </message>
    <message>
        <source>无法写入通讯记录文件 %1（%2），记录已停止，通讯照常进行。</source>
        <translation>Cannot write the traffic file %1 (%2). Recording has stopped; polling goes on.</translation>
    </message>
    <message>
        <source>通讯记录未能保存到 %1（%2）</source>
        <translation>The traffic log could not be saved to %1 (%2)</translation>
    </message>
</context>
<context>
    <name>Trend</name>
    <message>
        <source>记录数据到 CSV…</source>
        <translation>Record data to CSV…</translation>
    </message>
    <message>
        <source>记录数据到 CSV</source>
        <translation>Record data to CSV</translation>
    </message>
    <message>
        <source>CSV 文件 (*.csv)</source>
        <translation>CSV files (*.csv)</translation>
    </message>
    <message>
        <source>数据记录文件写入失败，记录已停止。
%1
%2</source>
        <translation>The data file could not be written; recording has stopped.
%1
%2</translation>
    </message>
    <message>
        <source>趋势图</source>
        <translation>Trend</translation>
    </message>
    <message>
        <source>时间跨度</source>
        <translation>Span</translation>
    </message>
    <message>
        <source>1 分钟</source>
        <translation>1 min</translation>
    </message>
    <message>
        <source>10 分钟</source>
        <translation>10 min</translation>
    </message>
    <message>
        <source>1 小时</source>
        <translation>1 h</translation>
    </message>
    <message>
        <source>全部</source>
        <translation>All</translation>
    </message>
    <message>
        <source>跟随</source>
        <translation>Follow</translation>
    </message>
    <message>
        <source>保存图片…</source>
        <translation>Save image…</translation>
    </message>
    <message>
        <source>清除</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>水分</source>
        <translation>Moisture</translation>
    </message>
    <message>
        <source>温度</source>
        <translation>Temperature</translation>
    </message>
    <message>
        <source>水分 (%)</source>
        <translation>Moisture (%)</translation>
    </message>
    <message>
        <source>温度 (℃)</source>
        <translation>Temperature (℃)</translation>
    </message>
    <message>
        <source>保存图片</source>
        <translation>Save image</translation>
    </message>
    <message>
        <source>PNG 图片 (*.png)</source>
        <translation>PNG images (*.png)</translation>
    </message>
    <message>
        <source>图片保存失败：
%1</source>
        <translation>The image could not be saved:
%1</translation>
    </message>
</context>
</TS>
