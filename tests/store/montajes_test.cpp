// Which mounts keep the program's fcntl locks on this machine alone, read from recorded lines of
// /proc/self/mountinfo, and the check of the tables' directory that the warning at opening uses.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "store/configuracion.h"

namespace {

constexpr uint64_t kNfs = 0x6969, kCifs = 0xFF534D42, kSmb2 = 0xFE534D42, kSmb = 0x517B,
                   kFuse = 0x65735546, kExt4 = 0xEF53, kTmpfs = 0x01021994;

struct CasoMontaje {
  const char* linea;
  uint64_t tipo;  // statfs f_type of the mount
  const char* dispositivo;
  const char* punto;
  const char* tipo_montaje;
  bool soloLocales;
};

TEST(Montajes, LineasGrabadas) {
  const CasoMontaje casos[] = {
      // NFSv3 without the lock manager: the kernel shows nolock and local_lock=all.
      {"45 28 0:46 / /mnt/nfs rw,relatime shared:27 - nfs 192.168.1.10:/srv/datos "
       "rw,vers=3,rsize=1048576,wsize=1048576,namlen=255,hard,nolock,proto=tcp,timeo=600,"
       "retrans=2,sec=sys,mountaddr=192.168.1.10,mountvers=3,mountport=20048,mountproto=udp,"
       "local_lock=all,addr=192.168.1.10",
       kNfs, "0:46", "/mnt/nfs", "nfs", true},
      // NFSv3 with its lock manager but posix locks kept on the client.
      {"47 28 0:48 / /mnt/nfs3 rw,relatime shared:29 - nfs srv:/d "
       "rw,vers=3,hard,proto=tcp,sec=sys,local_lock=posix,addr=10.0.0.1",
       kNfs, "0:48", "/mnt/nfs3", "nfs", true},
      // flock locks local only: the fcntl locks still reach the server.
      {"48 28 0:49 / /mnt/nfs3b rw,relatime shared:30 - nfs srv:/d "
       "rw,vers=3,hard,proto=tcp,sec=sys,local_lock=flock,addr=10.0.0.1",
       kNfs, "0:49", "/mnt/nfs3b", "nfs", false},
      // NFSv4: locks are part of the protocol. A mount point named like the option is no option.
      {"46 28 0:47 / /mnt/nolock rw,relatime shared:28 - nfs4 servidor:/datos "
       "rw,vers=4.2,rsize=1048576,wsize=1048576,namlen=255,hard,proto=tcp,timeo=600,retrans=2,"
       "sec=sys,clientaddr=192.168.1.20,local_lock=none,addr=192.168.1.10",
       kNfs, "0:47", "/mnt/nolock", "nfs4", false},
      // CIFS with and without byte-range locks sent to the server.
      {"50 28 0:50 / /mnt/smb rw,relatime shared:30 - cifs //servidor/datos "
       "rw,vers=3.1.1,cache=strict,username=ana,uid=1000,noforceuid,gid=1000,noforcegid,"
       "addr=192.168.1.10,file_mode=0755,dir_mode=0755,soft,nounix,serverino,mapposix,nobrl,"
       "rsize=4194304,wsize=4194304,bsize=1048576,echo_interval=60,actimeo=1,closetimeo=1",
       kCifs, "0:50", "/mnt/smb", "cifs", true},
      {"51 28 0:51 / /mnt/smb2 rw,relatime shared:31 - cifs //servidor/datos "
       "rw,vers=3.1.1,cache=strict,username=ana,uid=1000,soft,nounix,serverino,mapposix,"
       "rsize=4194304,wsize=4194304,bsize=1048576,echo_interval=60,actimeo=1",
       kCifs, "0:51", "/mnt/smb2", "cifs", false},
      {"52 28 0:52 / /mnt/smb3 rw,relatime - smb3 //s/d rw,vers=3.0,nobrl", kSmb2, "0:52",
       "/mnt/smb3", "smb3", true},
      {"53 28 0:53 / /mnt/viejo rw - smbfs //s/d rw,nobrl", kSmb, "0:53", "/mnt/viejo", "smbfs",
       true},
      // FUSE: sshfs keeps locks locally; a FUSE disk is local; a cluster file system carries
      // them. Several optional fields, and a blank in the mount point.
      {"60 28 0:55 / /home/ana/mis\\040datos rw,nosuid,nodev,relatime shared:35 master:2 - "
       "fuse.sshfs ana@servidor:/datos rw,user_id=1000,group_id=1000",
       kFuse, "0:55", "/home/ana/mis datos", "fuse.sshfs", true},
      {"61 28 8:17 / /media/usb rw,nosuid,nodev,relatime shared:36 - fuseblk /dev/sdb1 "
       "rw,user_id=0,group_id=0,default_permissions,allow_other,blksize=4096",
       kFuse, "8:17", "/media/usb", "fuseblk", false},
      {"62 28 0:56 / /mnt/gluster rw,relatime shared:37 - fuse.glusterfs srv:/vol "
       "rw,user_id=0,group_id=0,default_permissions,allow_other,max_read=131072",
       kFuse, "0:56", "/mnt/gluster", "fuse.glusterfs", false},
      // Local disks whatever their options say.
      {"29 1 259:2 / / rw,relatime shared:1 - ext4 /dev/nvme0n1p2 rw,errors=remount-ro,nobrl",
       kExt4, "259:2", "/", "ext4", false},
      {"30 29 0:26 / /tmp rw,nosuid,nodev - tmpfs tmpfs rw,nolock", kTmpfs, "0:26", "/tmp", "tmpfs",
       false},
  };
  for (const auto& c : casos) {
    CMontaje m;
    ASSERT_TRUE(LeerLineaMontaje(c.linea, &m)) << c.linea;
    EXPECT_EQ(m.dispositivo, c.dispositivo) << c.linea;
    EXPECT_EQ(m.punto, c.punto) << c.linea;
    EXPECT_EQ(m.tipo, c.tipo_montaje) << c.linea;
    EXPECT_EQ(BloqueosSoloDeEsteEquipo(c.tipo, m), c.soloLocales) << c.linea;
  }
}

TEST(Montajes, LineasSinLaFormaEsperada) {
  for (const char* linea : {"", "basura", "45 28 0:46 / /mnt/nfs rw,relatime shared:27",
                            "45 28 0:46 / /mnt/nfs rw - nfs", "45 28 046 / /mnt rw - nfs s rw",
                            "45 28 0:46 / /mnt rw -  s rw", "- nfs s rw"}) {
    CMontaje m;
    EXPECT_FALSE(LeerLineaMontaje(linea, &m)) << linea;
  }
}

// A FUSE mount whose line was not found (mountinfo unreadable) is taken as one without locks:
// the warning is the cautious answer.
TEST(Montajes, FuseSinLineaEsSinBloqueos) {
  EXPECT_TRUE(BloqueosSoloDeEsteEquipo(kFuse, CMontaje{}));
  EXPECT_FALSE(BloqueosSoloDeEsteEquipo(kNfs, CMontaje{}));
}

class DirectorioDeTablas : public ::testing::Test {
 protected:
  void SetUp() override {
    char plantilla[] = "/tmp/tarvimo-mnt-XXXXXX";
    ASSERT_NE(mkdtemp(plantilla), nullptr);
    dir = std::string(plantilla) + "/";
    ini = dir + "tarvimo.INI";
  }
  void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }
  void Red(const std::string& red) const {
    std::ofstream(ini, std::ios::binary) << "[Directorios]\nDirBDRed=" << red << "\n";
  }
  std::string dir, ini;
};

TEST_F(DirectorioDeTablas, LaSondaRecibeElDirectorioDeLasTablas) {
  for (const std::string& red : {dir + "datos/", dir + "datos", std::string()}) {
    Red(red);
    CConfiguracion conf(ini);
    std::optional<std::string> visto;
    conf.FijarSondaBloqueos([&visto](const std::string& d) {
      visto = d;
      return true;
    });
    EXPECT_EQ(conf.BloqueosNoLleganAOtrosEquipos(), !red.empty()) << red;
    if (red.empty())
      EXPECT_FALSE(visto) << "no directory, nothing to probe";
    else
      EXPECT_EQ(visto, dir + "datos/") << red;
  }
}

TEST_F(DirectorioDeTablas, LaSondaDelSistema) {
  // The test's own directory is on a local disk (or tmpfs) of this machine.
  EXPECT_FALSE(CConfiguracion::BloqueosLocalesEn(dir));
  EXPECT_FALSE(CConfiguracion::BloqueosLocalesEn(dir + "no/existe/"));
  EXPECT_FALSE(CConfiguracion::BloqueosLocalesEn(""));
  Red(dir);
  EXPECT_FALSE(CConfiguracion(ini).BloqueosNoLleganAOtrosEquipos());
}

}  // namespace
