-- The church database: one per church, all alike.
-- Applied to an empty database by ovelio-admin create-church. Every change
-- here is a new schema version with its upgrade step (src/app/churchdb.cpp).

SET FOREIGN_KEY_CHECKS = 0;

-- Member registry

CREATE TABLE `membros` (
  `cod_mem` int NOT NULL AUTO_INCREMENT,
  `nomec` varchar(45) DEFAULT NULL,
  `end` varchar(60) DEFAULT NULL,
  `num_end` int DEFAULT NULL,
  `bairro` varchar(45) DEFAULT NULL,
  `cidade` varchar(45) DEFAULT NULL,
  `estado` varchar(2) DEFAULT NULL,
  `cep` varchar(10) DEFAULT NULL,
  `ref_end` varchar(45) DEFAULT NULL,
  `tel_res` varchar(14) DEFAULT NULL,
  `tel_cel` varchar(16) DEFAULT NULL,
  `tel_cel2` varchar(16) DEFAULT NULL,
  `sexo` varchar(1) DEFAULT NULL,
  `rg` varchar(45) DEFAULT NULL,
  `expeditor` varchar(45) DEFAULT NULL,
  `cpf` varchar(14) DEFAULT NULL,
  `cidade_nasc` varchar(45) DEFAULT NULL,
  `uf_nasc` varchar(2) DEFAULT NULL,
  `dt_nasc` date DEFAULT NULL,
  `est_civil` varchar(45) DEFAULT NULL,
  `grau_escolar` varchar(45) DEFAULT NULL,
  `profissao` varchar(45) DEFAULT NULL,
  `email` varchar(50) DEFAULT NULL,
  `sague` varchar(3) DEFAULT NULL,
  `religiao_ant` varchar(45) DEFAULT NULL,
  `empresa` varchar(45) DEFAULT NULL,
  `cargo` varchar(45) DEFAULT NULL,
  `tel_empresa` varchar(16) DEFAULT NULL,
  `foto` longblob DEFAULT NULL,
  `dt_chegada` date DEFAULT NULL,
  `uf_end` varchar(2) DEFAULT NULL,
  `situacao` varchar(45) DEFAULT NULL,
  `cat_cnh` varchar(2) DEFAULT NULL,
  `dt_saida` date DEFAULT NULL,
  PRIMARY KEY (`cod_mem`),
  KEY `idx_membros_nomec` (`nomec`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

CREATE TABLE `dependentes` (
  `cod_dep` int NOT NULL AUTO_INCREMENT,
  `nomec` varchar(45) DEFAULT NULL,
  `dt_nas` date DEFAULT NULL,
  `seu_codigo` int DEFAULT NULL,
  `tel1` varchar(16) DEFAULT NULL,
  `tel2` varchar(16) DEFAULT NULL,
  `foto` longblob DEFAULT NULL,
  `cod_mem` int NOT NULL,
  PRIMARY KEY (`cod_dep`),
  KEY `fk_dependentes_membros` (`cod_mem`),
  CONSTRAINT `fk_dependentes_membros` FOREIGN KEY (`cod_mem`) REFERENCES `membros` (`cod_mem`)
    ON DELETE NO ACTION ON UPDATE NO ACTION
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

CREATE TABLE `filiacao` (
  `cod_fil` int NOT NULL AUTO_INCREMENT,
  `nome_pai` varchar(45) DEFAULT NULL,
  `nome_mae` varchar(45) DEFAULT NULL,
  `dt_nasc_pai` date DEFAULT NULL,
  `dt_nasc_mae` date DEFAULT NULL,
  `sitacao` varchar(45) DEFAULT NULL,
  `dt_situacao_pai` date DEFAULT NULL,
  `sitacao_mae` varchar(20) DEFAULT NULL,
  `dt_sitaucao_mae` date DEFAULT NULL,
  `seu_codigo` int DEFAULT NULL,
  `tel_pai` varchar(16) DEFAULT NULL,
  `tel_pai2` varchar(16) DEFAULT NULL,
  `tel_mae` varchar(16) DEFAULT NULL,
  `tel_mae2` varchar(16) DEFAULT NULL,
  `cod_mem` int NOT NULL,
  PRIMARY KEY (`cod_fil`),
  KEY `fk_filiacao_membros` (`cod_mem`),
  CONSTRAINT `fk_filiacao_membros` FOREIGN KEY (`cod_mem`) REFERENCES `membros` (`cod_mem`)
    ON DELETE NO ACTION ON UPDATE NO ACTION
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

CREATE TABLE `historico` (
  `cod_his` int NOT NULL AUTO_INCREMENT,
  `local` varchar(45) DEFAULT NULL,
  `situacao` varchar(45) DEFAULT NULL,
  `data` date DEFAULT NULL,
  `observacao` varchar(100) DEFAULT NULL,
  `cidade` varchar(25) DEFAULT NULL,
  `uf` varchar(2) DEFAULT NULL,
  `cod_mem` int DEFAULT NULL,
  `cod_dep` int DEFAULT NULL,
  PRIMARY KEY (`cod_his`),
  KEY `fk_historico_membros` (`cod_mem`),
  KEY `fk_historico_dependentes` (`cod_dep`),
  CONSTRAINT `fk_historico_membros` FOREIGN KEY (`cod_mem`) REFERENCES `membros` (`cod_mem`)
    ON DELETE NO ACTION ON UPDATE NO ACTION,
  CONSTRAINT `fk_historico_dependentes` FOREIGN KEY (`cod_dep`) REFERENCES `dependentes` (`cod_dep`)
    ON DELETE NO ACTION ON UPDATE NO ACTION
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

CREATE TABLE `foto` (
  `cod_foto` int NOT NULL AUTO_INCREMENT,
  `foto` longblob DEFAULT NULL,
  `cod_mem` int DEFAULT NULL,
  `cod_dep` int DEFAULT NULL,
  PRIMARY KEY (`cod_foto`),
  UNIQUE KEY `uq_foto_cod_mem` (`cod_mem`),
  UNIQUE KEY `uq_foto_cod_dep` (`cod_dep`),
  CONSTRAINT `fk_foto_membros` FOREIGN KEY (`cod_mem`) REFERENCES `membros` (`cod_mem`)
    ON DELETE NO ACTION ON UPDATE NO ACTION,
  CONSTRAINT `fk_foto_dependentes` FOREIGN KEY (`cod_dep`) REFERENCES `dependentes` (`cod_dep`)
    ON DELETE NO ACTION ON UPDATE NO ACTION
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

CREATE TABLE `conjuge` (
  `cod_conj` int NOT NULL AUTO_INCREMENT,
  `membro1` varchar(45) DEFAULT NULL,
  `membro2` varchar(45) DEFAULT NULL,
  `dt_casorio` date DEFAULT NULL,
  `bodas` varchar(55) DEFAULT NULL,
  PRIMARY KEY (`cod_conj`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

CREATE TABLE `empresas` (
  `cod_emp` int NOT NULL AUTO_INCREMENT,
  `nome_empresa` varchar(45) DEFAULT NULL,
  `tel1` varchar(15) DEFAULT NULL,
  `tel2` varchar(16) DEFAULT NULL,
  `tel3` varchar(16) DEFAULT NULL,
  `email` varchar(45) DEFAULT NULL,
  `endereco` varchar(45) DEFAULT NULL,
  `bairro` varchar(45) DEFAULT NULL,
  `num_endereco` int DEFAULT NULL,
  `cep` varchar(9) DEFAULT NULL,
  `cidade` varchar(45) DEFAULT NULL,
  `uf` varchar(2) DEFAULT NULL,
  `cnpj` varchar(45) DEFAULT NULL,
  `insc_estadual` varchar(45) DEFAULT NULL,
  `insc_municipal` varchar(45) DEFAULT NULL,
  `cpf` varchar(45) DEFAULT NULL,
  `rg` varchar(45) DEFAULT NULL,
  PRIMARY KEY (`cod_emp`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Finance

CREATE TABLE `dizimo` (
  `cod_diz` int NOT NULL AUTO_INCREMENT,
  `data` date DEFAULT NULL,
  `descriminacao` varchar(45) DEFAULT NULL,
  `receita` double DEFAULT NULL,
  `despesa` double DEFAULT NULL,
  `saldo` double DEFAULT NULL,
  `cod_mem` int NOT NULL,
  `sit` varchar(1) DEFAULT NULL,
  PRIMARY KEY (`cod_diz`),
  KEY `fk_dizimo_membros` (`cod_mem`),
  KEY `idx_dizimo_data` (`data`),
  KEY `idx_dizimo_sit_data` (`sit`, `data`),
  CONSTRAINT `fk_dizimo_membros` FOREIGN KEY (`cod_mem`) REFERENCES `membros` (`cod_mem`)
    ON DELETE NO ACTION ON UPDATE NO ACTION
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

CREATE TABLE `ofertas` (
  `cod_oferta` int NOT NULL AUTO_INCREMENT,
  `data` date DEFAULT NULL,
  `descriminacao` varchar(45) DEFAULT NULL,
  `receita` double DEFAULT NULL,
  `despesa` double DEFAULT NULL,
  `saldo` double DEFAULT NULL,
  `culto` varchar(30) DEFAULT NULL,
  `sit` varchar(1) DEFAULT NULL,
  PRIMARY KEY (`cod_oferta`),
  KEY `idx_ofertas_data` (`data`),
  KEY `idx_ofertas_sit_data` (`sit`, `data`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

CREATE TABLE `despesa` (
  `cod_desp` int NOT NULL AUTO_INCREMENT,
  `data` date DEFAULT NULL,
  `empresa` varchar(45) DEFAULT NULL,
  `qtd` double DEFAULT NULL,
  `valorUn` double DEFAULT NULL,
  `receita` double DEFAULT NULL,
  `despesa` double DEFAULT NULL,
  `saldo` double DEFAULT NULL,
  `descriminacao` varchar(45) DEFAULT NULL,
  `nf` int DEFAULT NULL,
  `finalidade` varchar(45) DEFAULT NULL,
  `departamento` varchar(45) DEFAULT NULL,
  `dataLancamento` date DEFAULT NULL,
  `parcelado` int DEFAULT NULL,
  `nfScan` longblob DEFAULT NULL,
  `sit` varchar(1) DEFAULT NULL,
  PRIMARY KEY (`cod_desp`),
  KEY `idx_despesa_data` (`data`),
  KEY `idx_despesa_sit_data` (`sit`, `data`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Money is kept as double throughout: a float column would lose cents on
-- amounts of a few hundred thousand.
CREATE TABLE `balancetesmensais` (
  `codBalMen` int NOT NULL AUTO_INCREMENT,
  `mes` int DEFAULT NULL,
  `ano` int DEFAULT NULL,
  `receita` double DEFAULT NULL,
  `despesa` double DEFAULT NULL,
  `saldo` double DEFAULT NULL,
  `dtRef` date DEFAULT NULL,
  `MEAN` double DEFAULT NULL,
  `MEAR` double DEFAULT NULL,
  PRIMARY KEY (`codBalMen`),
  KEY `idx_balancetesmensais_dtRef` (`dtRef`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Reference years of the transfers to headquarters.
CREATE TABLE `anoref` (
  `cod_anoRef` int NOT NULL AUTO_INCREMENT,
  `ano` int NOT NULL,
  PRIMARY KEY (`cod_anoRef`),
  UNIQUE KEY `uq_anoref_ano` (`ano`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

CREATE TABLE `repasse` (
  `cod_rep` int NOT NULL AUTO_INCREMENT,
  `data` date DEFAULT NULL,
  `user` varchar(15) DEFAULT NULL,
  `comprovante` longblob DEFAULT NULL,
  `mes_ref` varchar(20) DEFAULT NULL,
  `ano_ref` int DEFAULT NULL,
  `baixa` varchar(10) DEFAULT NULL,
  `enviado` int DEFAULT NULL,
  `cod_anoRef` int NOT NULL,
  PRIMARY KEY (`cod_rep`),
  KEY `idx_repasse_cod_anoRef` (`cod_anoRef`),
  CONSTRAINT `fk_repasse_anoref` FOREIGN KEY (`cod_anoRef`) REFERENCES `anoref` (`cod_anoRef`)
    ON DELETE NO ACTION ON UPDATE NO ACTION
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

CREATE TABLE `balanco` (
  `cod_bal` int NOT NULL AUTO_INCREMENT,
  `cod_oferta` int DEFAULT NULL,
  `cod_diz` int DEFAULT NULL,
  `cod_desp` int DEFAULT NULL,
  `data` date DEFAULT NULL,
  `discriminacao` varchar(80) DEFAULT NULL,
  `receita` double DEFAULT NULL,
  `despesa` double DEFAULT NULL,
  `saldo` double DEFAULT NULL,
  PRIMARY KEY (`cod_bal`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

CREATE TABLE `temp_bal` (
  `cod_temp` int NOT NULL AUTO_INCREMENT,
  `data` date DEFAULT NULL,
  `discriminacao` varchar(80) DEFAULT NULL,
  `receita` double DEFAULT NULL,
  `despesa` double DEFAULT NULL,
  `saldo` double DEFAULT NULL,
  PRIMARY KEY (`cod_temp`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

CREATE TABLE `tp_gastos` (
  `cod_tpgastos` int NOT NULL AUTO_INCREMENT,
  `tipo` varchar(25) DEFAULT NULL,
  PRIMARY KEY (`cod_tpgastos`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

CREATE TABLE `departamentos` (
  `cod_depart` int NOT NULL AUTO_INCREMENT,
  `departamento` varchar(45) DEFAULT NULL,
  `descricao` varchar(45) DEFAULT NULL,
  PRIMARY KEY (`cod_depart`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Sunday school

CREATE TABLE `turma` (
  `cod_turma` int NOT NULL AUTO_INCREMENT,
  `nomeTurma` varchar(45) DEFAULT NULL,
  PRIMARY KEY (`cod_turma`),
  UNIQUE KEY `uq_turma_nomeTurma` (`nomeTurma`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

CREATE TABLE `professores` (
  `cod_prof` int NOT NULL AUTO_INCREMENT,
  `situacao` varchar(20) DEFAULT NULL,
  `cod_mem` int NOT NULL,
  `cod_turma` int DEFAULT NULL,
  PRIMARY KEY (`cod_prof`),
  UNIQUE KEY `uq_professores_cod_mem` (`cod_mem`),
  KEY `fk_professores_turma` (`cod_turma`),
  CONSTRAINT `fk_professores_membros` FOREIGN KEY (`cod_mem`) REFERENCES `membros` (`cod_mem`)
    ON DELETE NO ACTION ON UPDATE NO ACTION,
  CONSTRAINT `fk_professores_turma` FOREIGN KEY (`cod_turma`) REFERENCES `turma` (`cod_turma`)
    ON DELETE NO ACTION ON UPDATE NO ACTION
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

CREATE TABLE `membroturma` (
  `cod_membroTurma` int NOT NULL AUTO_INCREMENT,
  `cod_turma` int DEFAULT NULL,
  `cod_mem` int NOT NULL,
  PRIMARY KEY (`cod_membroTurma`),
  UNIQUE KEY `uq_membroturma_cod_mem` (`cod_mem`),
  KEY `fk_membroturma_turma` (`cod_turma`),
  CONSTRAINT `fk_membroturma_turma` FOREIGN KEY (`cod_turma`) REFERENCES `turma` (`cod_turma`)
    ON DELETE NO ACTION ON UPDATE NO ACTION
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

CREATE TABLE `diarioebd` (
  `cod_diaEBD` int NOT NULL AUTO_INCREMENT,
  `data` date DEFAULT NULL,
  `presente` varchar(1) DEFAULT NULL,
  `cod_turma` int DEFAULT NULL,
  PRIMARY KEY (`cod_diaEBD`),
  KEY `fk_diarioebd_turma` (`cod_turma`),
  CONSTRAINT `fk_diarioebd_turma` FOREIGN KEY (`cod_turma`) REFERENCES `turma` (`cod_turma`)
    ON DELETE NO ACTION ON UPDATE NO ACTION
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Pastoral care

CREATE TABLE `aconselhamento` (
  `cod_acons` int NOT NULL AUTO_INCREMENT,
  `data` date DEFAULT NULL,
  `aconselhamento` longtext DEFAULT NULL,
  `cod_mem` int DEFAULT NULL,
  PRIMARY KEY (`cod_acons`),
  KEY `fk_aconselhamento_membros` (`cod_mem`),
  CONSTRAINT `fk_aconselhamento_membros` FOREIGN KEY (`cod_mem`) REFERENCES `membros` (`cod_mem`)
    ON DELETE NO ACTION ON UPDATE NO ACTION
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

CREATE TABLE `visitapastor` (
  `cod_visPr` int NOT NULL AUTO_INCREMENT,
  `data` date DEFAULT NULL,
  `observacao` varchar(200) DEFAULT NULL,
  `cod_mem` int NOT NULL,
  PRIMARY KEY (`cod_visPr`),
  KEY `fk_visitapastor_membros` (`cod_mem`),
  CONSTRAINT `fk_visitapastor_membros` FOREIGN KEY (`cod_mem`) REFERENCES `membros` (`cod_mem`)
    ON DELETE NO ACTION ON UPDATE NO ACTION
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Assets

CREATE TABLE `patrimonio` (
  `cod_patri` int NOT NULL AUTO_INCREMENT,
  `descriminacao` varchar(45) DEFAULT NULL,
  `dataCompra` date DEFAULT NULL,
  `notaFiscal` varchar(45) DEFAULT NULL,
  `Empresa` varchar(45) DEFAULT NULL,
  `qtd` double DEFAULT NULL,
  `valorUnit` double DEFAULT NULL,
  `valorTotal` double DEFAULT NULL,
  `valorAtual` double DEFAULT NULL,
  `registro` varchar(45) DEFAULT NULL,
  `estado_material` varchar(45) DEFAULT NULL,
  `localizacao` varchar(45) DEFAULT NULL,
  `num_serie` varchar(45) DEFAULT NULL,
  `tipoMaterial` varchar(45) DEFAULT NULL,
  `foto1` longblob DEFAULT NULL,
  `foto2` longblob DEFAULT NULL,
  `foto3` longblob DEFAULT NULL,
  PRIMARY KEY (`cod_patri`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Administration

CREATE TABLE `users` (
  `cod_user` int NOT NULL AUTO_INCREMENT,
  `login` varchar(15) DEFAULT NULL,
  `senha` varchar(32) DEFAULT NULL,
  `perfil` varchar(30) DEFAULT NULL,
  `primeiroAcesso` int DEFAULT NULL,
  `dtLogin` date DEFAULT NULL,
  `dtLogout` date DEFAULT NULL,
  `cod_mem` int NOT NULL,
  PRIMARY KEY (`cod_user`),
  UNIQUE KEY `uq_users_cod_mem` (`cod_mem`),
  KEY `idx_users_login` (`login`),
  CONSTRAINT `fk_users_membros` FOREIGN KEY (`cod_mem`) REFERENCES `membros` (`cod_mem`)
    ON DELETE NO ACTION ON UPDATE NO ACTION
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

CREATE TABLE `config` (
  `codConfig` int NOT NULL AUTO_INCREMENT,
  `tesoureiro1` varchar(45) DEFAULT NULL,
  `tesoureiro2` varchar(45) DEFAULT NULL,
  `pastor` varchar(45) DEFAULT NULL,
  `nomeIgreja` varchar(45) DEFAULT NULL,
  `siteIgreja` varchar(45) DEFAULT NULL,
  `faceIgreja` varchar(45) DEFAULT NULL,
  `instaIgreja` varchar(45) DEFAULT NULL,
  `enderecoIgreja` varchar(45) DEFAULT NULL,
  `telIgreja` varchar(45) DEFAULT NULL,
  PRIMARY KEY (`codConfig`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

CREATE TABLE `aviso` (
  `codAviso` int NOT NULL AUTO_INCREMENT,
  `aviso` varchar(80) DEFAULT NULL,
  PRIMARY KEY (`codAviso`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Member records of an earlier system, kept as they came.
CREATE TABLE `pessoa` (
  `PS_NOME` varchar(40) DEFAULT NULL,
  `PS_LOGRADOURO` varchar(60) DEFAULT NULL,
  `PS_CEP` varchar(10) DEFAULT NULL,
  `PS_DDD` varchar(5) DEFAULT NULL,
  `PS_TELEFONE` varchar(20) DEFAULT NULL,
  `PS_CPF` varchar(20) DEFAULT NULL,
  `PS_CI` varchar(20) DEFAULT NULL,
  `PS_EXPEDICAO` varchar(10) DEFAULT NULL,
  `PS_DT_EMISSAO_CI` date DEFAULT NULL,
  `PS_SEXO` varchar(10) DEFAULT NULL,
  `PS_TIPO_SANGUE` varchar(5) DEFAULT NULL,
  `PS_MAIL` varchar(50) DEFAULT NULL,
  `PS_DT_NASCIMENTO` datetime DEFAULT NULL,
  `PS_ESTADO_CIVIL` varchar(13) DEFAULT NULL,
  `PS_GRAU_INSTRUCAO` varchar(20) DEFAULT NULL,
  `PS_SITUACAO` varchar(50) DEFAULT NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

SET FOREIGN_KEY_CHECKS = 1;

-- Stored procedures

CREATE PROCEDURE `reset_autoInc`()
  TRUNCATE TABLE `temp_bal`;

CREATE PROCEDURE `setLcTimeNames`()
  SET lc_time_names = 'pt_BR';

-- The schema version of this database (ovelio-admin upgrade-church raises it).
CREATE TABLE `versao_schema` (
  `versao` int NOT NULL,
  PRIMARY KEY (`versao`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;
INSERT INTO `versao_schema` (`versao`) VALUES (3);

-- Closed months are guarded here too: whatever the client, an entry dated in a
-- month that has a closing row (balancetesmensais) cannot be inserted, changed
-- (except its sit alone, which closing and reopening switch) or deleted.
DELIMITER //
CREATE TRIGGER `dizimo_mes_fechado_ins` BEFORE INSERT ON `dizimo` FOR EACH ROW
BEGIN
  IF EXISTS (SELECT 1 FROM `balancetesmensais` b WHERE b.`ano` = YEAR(NEW.`data`) AND b.`mes` = MONTH(NEW.`data`)) THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Mês fechado: reabra o mês para incluir, alterar ou excluir lançamentos dessa data.';
  END IF;
END//
CREATE TRIGGER `dizimo_mes_fechado_upd` BEFORE UPDATE ON `dizimo` FOR EACH ROW
BEGIN
  IF NOT (NEW.`cod_diz` <=> OLD.`cod_diz` AND NEW.`data` <=> OLD.`data` AND NEW.`descriminacao` <=> OLD.`descriminacao` AND NEW.`receita` <=> OLD.`receita` AND NEW.`despesa` <=> OLD.`despesa` AND NEW.`saldo` <=> OLD.`saldo` AND NEW.`cod_mem` <=> OLD.`cod_mem`)
     AND (EXISTS (SELECT 1 FROM `balancetesmensais` b WHERE b.`ano` = YEAR(OLD.`data`) AND b.`mes` = MONTH(OLD.`data`)) OR EXISTS (SELECT 1 FROM `balancetesmensais` b WHERE b.`ano` = YEAR(NEW.`data`) AND b.`mes` = MONTH(NEW.`data`))) THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Mês fechado: reabra o mês para incluir, alterar ou excluir lançamentos dessa data.';
  END IF;
END//
CREATE TRIGGER `dizimo_mes_fechado_del` BEFORE DELETE ON `dizimo` FOR EACH ROW
BEGIN
  IF EXISTS (SELECT 1 FROM `balancetesmensais` b WHERE b.`ano` = YEAR(OLD.`data`) AND b.`mes` = MONTH(OLD.`data`)) THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Mês fechado: reabra o mês para incluir, alterar ou excluir lançamentos dessa data.';
  END IF;
END//
CREATE TRIGGER `ofertas_mes_fechado_ins` BEFORE INSERT ON `ofertas` FOR EACH ROW
BEGIN
  IF EXISTS (SELECT 1 FROM `balancetesmensais` b WHERE b.`ano` = YEAR(NEW.`data`) AND b.`mes` = MONTH(NEW.`data`)) THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Mês fechado: reabra o mês para incluir, alterar ou excluir lançamentos dessa data.';
  END IF;
END//
CREATE TRIGGER `ofertas_mes_fechado_upd` BEFORE UPDATE ON `ofertas` FOR EACH ROW
BEGIN
  IF NOT (NEW.`cod_oferta` <=> OLD.`cod_oferta` AND NEW.`data` <=> OLD.`data` AND NEW.`descriminacao` <=> OLD.`descriminacao` AND NEW.`receita` <=> OLD.`receita` AND NEW.`despesa` <=> OLD.`despesa` AND NEW.`saldo` <=> OLD.`saldo` AND NEW.`culto` <=> OLD.`culto`)
     AND (EXISTS (SELECT 1 FROM `balancetesmensais` b WHERE b.`ano` = YEAR(OLD.`data`) AND b.`mes` = MONTH(OLD.`data`)) OR EXISTS (SELECT 1 FROM `balancetesmensais` b WHERE b.`ano` = YEAR(NEW.`data`) AND b.`mes` = MONTH(NEW.`data`))) THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Mês fechado: reabra o mês para incluir, alterar ou excluir lançamentos dessa data.';
  END IF;
END//
CREATE TRIGGER `ofertas_mes_fechado_del` BEFORE DELETE ON `ofertas` FOR EACH ROW
BEGIN
  IF EXISTS (SELECT 1 FROM `balancetesmensais` b WHERE b.`ano` = YEAR(OLD.`data`) AND b.`mes` = MONTH(OLD.`data`)) THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Mês fechado: reabra o mês para incluir, alterar ou excluir lançamentos dessa data.';
  END IF;
END//
CREATE TRIGGER `despesa_mes_fechado_ins` BEFORE INSERT ON `despesa` FOR EACH ROW
BEGIN
  IF EXISTS (SELECT 1 FROM `balancetesmensais` b WHERE b.`ano` = YEAR(NEW.`data`) AND b.`mes` = MONTH(NEW.`data`)) THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Mês fechado: reabra o mês para incluir, alterar ou excluir lançamentos dessa data.';
  END IF;
END//
CREATE TRIGGER `despesa_mes_fechado_upd` BEFORE UPDATE ON `despesa` FOR EACH ROW
BEGIN
  IF NOT (NEW.`cod_desp` <=> OLD.`cod_desp` AND NEW.`data` <=> OLD.`data` AND NEW.`empresa` <=> OLD.`empresa` AND NEW.`qtd` <=> OLD.`qtd` AND NEW.`valorUn` <=> OLD.`valorUn` AND NEW.`receita` <=> OLD.`receita` AND NEW.`despesa` <=> OLD.`despesa` AND NEW.`saldo` <=> OLD.`saldo` AND NEW.`descriminacao` <=> OLD.`descriminacao` AND NEW.`nf` <=> OLD.`nf` AND NEW.`finalidade` <=> OLD.`finalidade` AND NEW.`departamento` <=> OLD.`departamento` AND NEW.`dataLancamento` <=> OLD.`dataLancamento` AND NEW.`parcelado` <=> OLD.`parcelado` AND NEW.`nfScan` <=> OLD.`nfScan`)
     AND (EXISTS (SELECT 1 FROM `balancetesmensais` b WHERE b.`ano` = YEAR(OLD.`data`) AND b.`mes` = MONTH(OLD.`data`)) OR EXISTS (SELECT 1 FROM `balancetesmensais` b WHERE b.`ano` = YEAR(NEW.`data`) AND b.`mes` = MONTH(NEW.`data`))) THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Mês fechado: reabra o mês para incluir, alterar ou excluir lançamentos dessa data.';
  END IF;
END//
CREATE TRIGGER `despesa_mes_fechado_del` BEFORE DELETE ON `despesa` FOR EACH ROW
BEGIN
  IF EXISTS (SELECT 1 FROM `balancetesmensais` b WHERE b.`ano` = YEAR(OLD.`data`) AND b.`mes` = MONTH(OLD.`data`)) THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Mês fechado: reabra o mês para incluir, alterar ou excluir lançamentos dessa data.';
  END IF;
END//
DELIMITER ;
