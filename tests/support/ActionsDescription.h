#ifndef OFDKIT_TESTS_SUPPORT_ACTIONSDESCRIPTION_H
#define OFDKIT_TESTS_SUPPORT_ACTIONSDESCRIPTION_H

// Every field of an action list that its written form keeps, as one line per
// action, so that a list can be compared with the one read back from what was
// written. Header-only: the fuzz targets use it as well as the tests.
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <string>

#include "ofdkit/base/CCA_StringConverter.h"
#include "ofdkit/base/ICA_XMLNode.h"
#include "ofdkit/content/COFD_Actions.h"
#include "ofdkit/foundation/OFD_PathText.h"

namespace ofdkit_test {

// A float as it is written and read back: NaN and -0 as 0, infinities as the
// largest float of their sign; in hexadecimal, so no digit is lost.
inline std::string DescribeFloat(float value) {
  if (value == 0 || std::isnan(value)) value = 0;
  if (std::isinf(value)) value = std::copysign(FLT_MAX, value);
  char text[48];
  std::snprintf(text, sizeof text, "%a", (double)value);
  return text;
}

inline void DescribeNode(ICA_XMLNode* node, std::string& out) {
  out += '<' + node->GetTag().ToStdString();
  for (int i = 0; i < node->CountAttrs(); ++i)
    out += ' ' + node->GetAttrName(i).ToStdString() + '=' + node->GetAttrValueAt(i).ToStdString();
  out += '>';
  for (int i = 0; i < node->CountChildren(); ++i) DescribeNode(node->GetChild(i), out);
}

// The region as the Region element it is written to: what a lone point or
// the precision of the number format drop is dropped here too.
inline std::string DescribeRegion(const CCA_Path& region) {
  if (region.IsEmpty()) return std::string();
  ICA_XMLNode* node = OFD_RegionToXMLNode(region);
  std::string out;
  if (node && node->CountChildren()) DescribeNode(node, out);
  if (node) node->Release();
  return out;
}

inline std::string Utf8(const CCA_WString& text) { return text.UTF8Encode().ToStdString(); }

inline std::string DescribeAction(const COFD_Action& action) {
  std::string out = "type=" + std::to_string(action.GetType()) + " event=" + std::to_string(action.GetEventType()) +
                    " region=" + DescribeRegion(action.GetRegion());
  switch (action.GetType()) {
    case OFD_ACTION_GOTO: {
      const auto& go = static_cast<const COFD_ActionGoto&>(action);
      // A bookmark that gives Unicode text is written alone.
      CCA_WString bookmark = CCA_StringConverter::local_to_unicode(go.GetBookmarkName());
      if (!bookmark.IsEmpty()) return out + " bookmark=" + Utf8(bookmark);
      return out + " goto=" + std::to_string(go.GetGotoType()) + " left=" + DescribeFloat(go.GetLeft()) +
             " top=" + DescribeFloat(go.GetTop()) + " right=" + DescribeFloat(go.GetRight()) +
             " bottom=" + DescribeFloat(go.GetBottom()) + " zoom=" + DescribeFloat(go.GetZoom()) +
             " pagenum=" + std::to_string(go.GetPageNum()) + " pageid=" + std::to_string(go.GetPageID());
    }
    case OFD_ACTION_URI: {
      const auto& uri = static_cast<const COFD_ActionURI&>(action);
      return out + " uri=" + Utf8(uri.GetURI()) + " base=" + Utf8(uri.GetBase());
    }
    case OFD_ACTION_SOUND: {
      const auto& sound = static_cast<const COFD_ActionSound&>(action);
      return out + " resource=" + std::to_string(sound.GetResourceID()) + " volume=" +
             std::to_string(sound.GetVolume()) + " repeat=" + std::to_string(sound.IsRepeat()) +
             " synchronous=" + std::to_string(sound.IsSynchronous());
    }
    case OFD_ACTION_MOVIE: {
      const auto& movie = static_cast<const COFD_ActionMovie&>(action);
      return out + " resource=" + std::to_string(movie.GetResourceID()) + " operator=" +
             std::to_string(movie.GetOperator());
    }
    case OFD_ACTION_GOTOA: {
      const auto& attach = static_cast<const COFD_ActionGotoA&>(action);
      return out + " attach=" + std::to_string(attach.GetAttachID()) + " newwindow=" +
             std::to_string(attach.GetNewWindow());
    }
    case OFD_ACTION_SCRIPT: {
      const auto& script = static_cast<const COFD_ActionScript&>(action);
      return out + " scripttype=" + script.GetType().ToStdString() + " script=" + Utf8(script.GetScript());
    }
    case OFD_ACTION_GOTO3DVIEW: {
      const auto& view = static_cast<const COFD_ActionGoTo3DView&>(action);
      return out + " resource=" + std::to_string(view.GetResourceID()) + " formobject=" +
             std::to_string(view.GetFormObjectID()) + " viewtype=" + view.GetType().ToStdString() +
             " value=" + Utf8(view.GetValue());
    }
    case OFD_ACTION_GOTOVIEW: {
      const auto& view = static_cast<const COFD_ActionGoToView&>(action);
      return out + " resource=" + std::to_string(view.GetResourceID()) + " viewtype=" + view.GetType().ToStdString();
    }
    case OFD_ACTION_RESTFORM:
    case OFD_ACTION_SUBMITFORM: break;
  }
  return out;
}

inline std::string DescribeActions(COFD_Actions& actions) {
  std::string out;
  for (int i = 0; i < actions.GetActionCount(); ++i) {
    if (const COFD_Action* action = actions.GetAction(i)) out += DescribeAction(*action);
    out += '\n';
  }
  return out;
}

}  // namespace ofdkit_test

#endif
