/*
 * Holds the property names as one comma-separated text, splits it into a list on first use, and
 * answers name lookups by walking that list.
 */
#include "settings/DescriptionLanguage.h"

#include "core/TextFunctions.h"

// Adjacent pieces join without a separator, so each but the last must end in a comma; otherwise
// "decimals" and "format" would become the single name "decimalsformat".
const char* const kPropertyNamesText =
    "item,regid,bit,bits,bitNums,invert,pos,size,expand,isSigned,isHex,label,percent100,floatdivisor,decimals,"
    "format,image,imageOff,condition,descText,tooltip,fontName,fontDesc,fontHeight,fontWidth,fontGap,fontWeight,"
    "fontFamily,border,onTop,isCaption,isUnit,colourText,colourBack,where,clickable,textOff,textOn,URL,command,"
    "script,action,descColour,unitsColour,descWidth,unitsWidth,spacing,descLeft,descOffsetY,unitsOffsetY,step,"
    "regidExtension,parent,visible,expression,enable,popup,units,descOffsetX,unitsOffsetX,style,"
    "descFontCorrection,unitsFontCorrection,descTransparentBackground,unitsTransparentBackground,descExpandY,"
    "descSizeY,unitsExpandY,unitsSizeY,unitsLow,unitsHigh,oneIn,inFieldUnits";

const std::vector<std::string>& propertyNames() {
    // Split once, on the first call; later calls return a reference to the same list.
    static const std::vector<std::string> names = splitQuoted(kPropertyNamesText, ",");
    return names;
}

bool isPropertyName(const std::string& name) {
    for (const std::string& known : propertyNames()) {
        // The whole name must match: "REGID" is found as "regid", "reg" is not.
        if (equalsNoCase(name, known)) return true;
    }
    return false;
}
