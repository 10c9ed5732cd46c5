/*
 * Supplies the editor's built-in texts and menu as a table that is parsed once from a string in
 * the code and then shared by its callers. A text line holds a number, a tab and the text; a menu
 * line opens a block whose popups and items run to the matching end.
 */
#include "Glyphos/GlyphosOwnTexts.h"

#include "Lexicon/Lexicon.h"

#include <QStringList>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

namespace glyphos {

namespace {

// In the language tables' own format, so that the fallback and the tables read alike.
const char kOwnTexts[] = R"(101	OLE 初始化失败。请确保 OLE 库是正确的版本。
1000	Glyphos高清字幕
1010	预览
1011	图片
1012	动画
1013	时间
1014	文本
1015	左右飞字
1016	上下飞字
1020	马赛克
1021	多行文本
1023	对象属性
1024	文字属性
1025	对象树
1026	预览区
1027	编辑区
1028	素材库
1029	参数设定
1030	字幕文件目录:
1031	素材目录:
1032	浏览
1033	制式:
1034	确定
1035	选择
1036	关于 Glyphos
1038	版本：
1039	Glyphos 字幕软件
1041	保存界面布局成功！
1042	保存界面布局失败！
32790	\n选择
32791	\n预览
32792	\n编辑
32793	\n图片
32794	\n动画
32795	\n时间
32796	\n文本
32797	\n左右飞字
32798	\n上下飞字
32799	\n多行文本
32800	\n滚屏文本
32801	\n矩形
32802	\n椭圆
32803	\n填充矩形
menu	102
popup	文件(&F)
item	40018	设置
separator
item	40011	新建字幕文件
item	40012	打开字幕文件
item	40013	保存字幕文件(&S)
item	40014	另存为
item	40015	保存当前界面
item	40016	恢复默认界面
end
popup	帮助(&H)
item	40017	关于
end
end
)";

}  // namespace

std::shared_ptr<const platform::Lexicon> GlyphosOwnTexts()
{
    // Runs on the first call only, also when several threads come at once, so problems are logged
    // once.
    static const std::shared_ptr<const platform::Lexicon> table = [] {
        QStringList problems;
        // In a raw string "\n" stays a backslash and an n, and reaches the parser as these two
        // characters.
        auto parsed = std::make_shared<const platform::Lexicon>(
            platform::Lexicon::Parse(QString::fromUtf8(kOwnTexts), QStringLiteral("Glyphos own texts"), &problems));
        for (const QString& problem : problems)
            LOG4CPLUS_ERROR(log4cplus::Logger::getInstance("caption.app"), problem.toStdString());
        return parsed;
    }();
    return table;
}

}  // namespace glyphos
