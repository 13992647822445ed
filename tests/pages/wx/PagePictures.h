#pragma once
// A page background picture of one colour, served by the image cache from a folder of its
// own for the life of the object (the settings' pictures folder is restored afterwards).

#include "settings/MorvexSettings.h"
#include "tests/support/TempDir.h"
#include "widgets/wx/Bitmaps.h"

#include <wx/colour.h>
#include <wx/image.h>

#include <gtest/gtest.h>

#include <string>

class PagePictures {
public:
    PagePictures(const std::string& name, const wxColour& colour, int width = 40, int height = 40)
        : saved_(getMorvexSettings().imagesPath) {
        wxInitAllImageHandlers();
        wxImage image(width, height);
        image.SetRGB(wxRect(0, 0, width, height), colour.Red(), colour.Green(), colour.Blue());
        EXPECT_TRUE(image.SaveFile(wxString::FromUTF8(dir_.file(name + ".png")), wxBITMAP_TYPE_PNG));
        getMorvexSettings().imagesPath = dir_.path() + "/";
        startImageCache();
    }
    ~PagePictures() {
        stopImageCache();
        getMorvexSettings().imagesPath = saved_;
    }
    PagePictures(const PagePictures&) = delete;
    PagePictures& operator=(const PagePictures&) = delete;

private:
    TempDir dir_;
    std::string saved_;
};
